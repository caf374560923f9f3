#include "services/parallel_file_service.h"

#include <fmt/printf.h>

#include <algorithm>
#include <utility>

#include "net/error_checker.h"
#include "platform/file_stream.h"

namespace pelko {

namespace {

// Closes the file when the job leaves, whichever way; a failing close is not reported, since
// the file was only read.
struct CloseOnExit {
  std::shared_ptr<FileStream> file;
  ~CloseOnExit() { TryClose(file); }
};

}  // namespace

ParallelFileService::ParallelFileService(FileOperation operation, const char* fileMessage,
                                         std::shared_ptr<DocumentGetter> documentGetter,
                                         std::shared_ptr<ProgressHandler> progressHandler)
    : operation_(std::move(operation)),
      fileMessage_(fileMessage),
      documentGetter_(std::move(documentGetter)),
      parallelFilesProcessor_(std::move(progressHandler)) {}

void ParallelFileService::Configure(Settings settings) {
  parallelFilesProcessor_.keepGoing = settings.keepGoing;
  parallelFilesProcessor_.stopsRun = IsNoFreeSlot;
  maxWorkers_ = settings.maxWorkers;
  spoolFor_ = std::move(settings.spoolFor);
}

Error ParallelFileService::ProcessAll(const Context& ctx, const std::vector<std::string>& fileNames,
                                      std::vector<FileOutcome>* outcomes) {
  Result<int> slots = GetFreeDocSlots(ctx, *documentGetter_, TotalDocumentSlots);
  if (!slots.ok()) return slots.error();
  return parallelFilesProcessor_.Run(
      ctx, fileNames, std::min(*slots, maxWorkers_),
      [this](const Context& runCtx, const std::string& fileName) {
        return fileJob(runCtx, fileName);
      },
      outcomes);
}

bool IsNoFreeSlot(const Error& fileErr) {
  // The service answers an upload into a full account with 409; no other call of a file's
  // operation answers 409 once its document exists.
  return fileErr.Is(ErrDocSlotsFull()) || HttpStatusOf(fileErr.RootCause()) == 409;
}

ProcessorFunc ParallelFileService::fileJob(const Context& runCtx,
                                           const std::string& fileName) const {
  // The job refers to the service: ProcessAll returns only after every job has ended.
  return [this, runCtx, fileName]() -> Result<std::any> {
    auto wrap = [&](const Error& err) {
      return Error::Wrap(err, fmt::sprintf(fileMessage_, fileName));
    };
    Result<std::shared_ptr<FileStream>> file = OpenForReading(fileName);
    if (!file.ok()) return wrap(file.error());
    CloseOnExit closer{*file};
    Result<std::any> result =
        operation_(spoolFor_ ? runCtx.WithSpool(spoolFor_(fileName)) : runCtx, *file);
    if (!result.ok()) return wrap(result.error());
    return result;
  };
}

}  // namespace pelko
