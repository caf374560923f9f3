#include "services/file_job.h"

#include <fmt/printf.h>

namespace pelko {

namespace {

// Closes the file when the job leaves, whichever way; a failing close is not reported, since
// the file was only read.
struct CloseOnExit {
  std::shared_ptr<FileStream> file;
  ~CloseOnExit() { TryClose(file); }
};

}  // namespace

ProcessorFunc NewFileJob(std::string fileName, const char* messageFormat, FileOperation operation) {
  return [fileName = std::move(fileName), messageFormat,
          operation = std::move(operation)]() -> Result<std::any> {
    auto wrap = [&](const Error& err) {
      return Error::Wrap(err, fmt::sprintf(messageFormat, fileName));
    };
    Result<std::shared_ptr<FileStream>> file = OpenForReading(fileName);
    if (!file.ok()) return wrap(file.error());
    CloseOnExit closer{*file};
    Result<std::any> result = operation(*file);
    if (!result.ok()) return wrap(result.error());
    return result;
  };
}

}  // namespace pelko
