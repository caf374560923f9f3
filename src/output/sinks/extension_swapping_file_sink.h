#pragma once

#include <memory>
#include <string>

#include "output/sinks/sink.h"
#include "platform/pending_file.h"

namespace pelko {

// A sink that is a file of its own for one input, named by OutputFileFor. Nothing is touched
// until Open, which first creates the name's missing directories (mode 0777 before the umask)
// when `createDirectories` is set, then starts a hidden temporary file beside the name (mode 0666
// before the umask); Close renames that over the name, so the name holds a whole result or what
// it held before. A sink destroyed without a successful Close removes its temporary file. A result
// that arrived straight into a temporary file of its own beside the name (OutputSpool) is taken
// as it is, in place of Open and the writes.
class ExtensionSwappingFileSink : public Sink {
 public:
  explicit ExtensionSwappingFileSink(std::string destination, bool createMissingDirectories = false)
      : destinationFilename(std::move(destination)), createDirectories(createMissingDirectories) {}

  Error Open() override;
  // True when `result` is a stream that is a PendingFile for this sink's name: it becomes the
  // file that Close renames into place.
  bool TakeWhole(const ProcessingResult& result) override;
  Result<size_t> Write(std::string_view bytes) override;
  Error Close() override;

  const std::string& DestinationFilename() const { return destinationFilename; }

 private:
  std::string destinationFilename;
  bool createDirectories;
  std::shared_ptr<PendingFile> file;
};

// The sink for the input `inputFilename` with the output extension `extension` (".json"), under
// `outputDir` when it is not empty.
std::unique_ptr<ExtensionSwappingFileSink> NewExtensionSwappingFileSink(
    const std::string& extension, const std::string& inputFilename,
    const std::string& outputDir = "");

// Makes an ExtensionSwappingFileSink per input, all with one extension and output directory.
// Never fails and touches no file.
class ExtensionSwappingFileWriterFactory : public SinkFactory {
 public:
  explicit ExtensionSwappingFileWriterFactory(std::string extension, std::string directory = "")
      : fileExtension(std::move(extension)), outputDir(std::move(directory)) {}

  Result<std::unique_ptr<pelko::Sink>> Sink(const SinkParams& params) override;

 private:
  std::string fileExtension;
  std::string outputDir;
};

std::unique_ptr<ExtensionSwappingFileWriterFactory> NewExtensionSwappingFileSinkFactory(
    std::string fileExtension, std::string outputDir = "");

}  // namespace pelko
