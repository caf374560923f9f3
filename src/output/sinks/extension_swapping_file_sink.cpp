#include "output/sinks/extension_swapping_file_sink.h"

#include <cerrno>

#include "output/sinks/output_file_names.h"

namespace pelko {

Error ExtensionSwappingFileSink::Open() {
  auto created = PendingFile::Create(destinationFilename);
  if (!created.ok()) return created.error();
  file = std::move(*created);
  return Error();
}

Result<size_t> ExtensionSwappingFileSink::Write(std::string_view bytes) {
  if (file == nullptr) return Result<size_t>(0, SystemError("write", destinationFilename, EBADF));
  return file->Write(bytes);
}

Error ExtensionSwappingFileSink::Close() {
  if (file == nullptr) return SystemError("close", destinationFilename, EBADF);
  Error err = file->Commit();
  file.reset();
  return err;
}

std::unique_ptr<ExtensionSwappingFileSink> NewExtensionSwappingFileSink(
    const std::string& extension, const std::string& inputFilename) {
  return std::make_unique<ExtensionSwappingFileSink>(
      replaceFileExtension(inputFilename, extension));
}

Result<std::unique_ptr<pelko::Sink>> ExtensionSwappingFileWriterFactory::Sink(
    const SinkParams& params) {
  return std::unique_ptr<pelko::Sink>(
      NewExtensionSwappingFileSink(fileExtension, params.InputFilename));
}

std::unique_ptr<ExtensionSwappingFileWriterFactory> NewExtensionSwappingFileSinkFactory(
    std::string fileExtension) {
  return std::make_unique<ExtensionSwappingFileWriterFactory>(std::move(fileExtension));
}

}  // namespace pelko
