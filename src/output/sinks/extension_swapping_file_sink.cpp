/*
 * Writes one input's results to an output file named after it, through a PendingFile that Close
 * commits. The file is set either by Open, which creates it, or by TakeWhole, which adopts one
 * that has already arrived. Write and Close need one of the two to have succeeded and report EBADF
 * otherwise.
 */
#include "output/sinks/extension_swapping_file_sink.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <variant>

#include "output/sinks/output_file_names.h"
#include "platform/file_stream.h"

namespace pelko {

Error ExtensionSwappingFileSink::Open() {
  if (createDirectories) {
    if (Error err = MakeOutputDirectories(destinationFilename)) return err;
  }
  auto created = PendingFile::Create(destinationFilename);
  if (!created.ok()) return created.error();
  file = std::move(*created);
  return Error();
}

bool ExtensionSwappingFileSink::TakeWhole(const ProcessingResult& result) {
  const auto* stream = std::get_if<std::shared_ptr<ReadCloser>>(&result);
  if (stream == nullptr) return false;
  auto arrived = std::dynamic_pointer_cast<PendingFile>(*stream);
  // Only a pending file bound for this very destination is adopted; for any other result the sink
  // stays unchanged and the caller gets false.
  if (arrived == nullptr || arrived->finalPath() != destinationFilename) return false;
  file = std::move(arrived);
  return true;
}

Result<size_t> ExtensionSwappingFileSink::Write(std::string_view bytes) {
  if (file == nullptr) return Result<size_t>(0, SystemError("write", destinationFilename, EBADF));
  return file->Write(bytes);
}

Error ExtensionSwappingFileSink::Close() {
  if (file == nullptr) return SystemError("close", destinationFilename, EBADF);
  Error err = file->Commit();
  // Dropped even when the commit failed, so a second Close reports EBADF instead of committing
  // again.
  file.reset();
  return err;
}

std::unique_ptr<ExtensionSwappingFileSink> NewExtensionSwappingFileSink(
    const std::string& extension, const std::string& inputFilename, const std::string& outputDir) {
  // Directories are created only when an output directory was given.
  return std::make_unique<ExtensionSwappingFileSink>(
      OutputFileFor(inputFilename, extension, outputDir), !outputDir.empty());
}

Result<std::unique_ptr<pelko::Sink>> ExtensionSwappingFileWriterFactory::Sink(
    const SinkParams& params) {
  // The type is written pelko::Sink because inside this class plain Sink names the method.
  return std::unique_ptr<pelko::Sink>(
      NewExtensionSwappingFileSink(fileExtension, params.InputFilename, outputDir));
}

std::unique_ptr<ExtensionSwappingFileWriterFactory> NewExtensionSwappingFileSinkFactory(
    std::string fileExtension, std::string outputDir) {
  return std::make_unique<ExtensionSwappingFileWriterFactory>(std::move(fileExtension),
                                                              std::move(outputDir));
}

}  // namespace pelko
