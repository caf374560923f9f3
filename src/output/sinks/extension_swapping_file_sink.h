#pragma once

#include <memory>
#include <string>

#include "output/sinks/sink.h"
#include "platform/pending_file.h"

namespace pelko {

// A sink that is a file of its own next to one input, named by replaceFileExtension. Nothing is
// touched until Open, which starts a hidden temporary file beside it (mode 0666 before the
// umask); Close renames that over the name, so the name holds a whole result or what it held
// before. A sink destroyed without a successful Close removes its temporary file.
class ExtensionSwappingFileSink : public Sink {
 public:
  explicit ExtensionSwappingFileSink(std::string destinationFilename)
      : destinationFilename(std::move(destinationFilename)) {}

  Error Open() override;
  Result<size_t> Write(std::string_view bytes) override;
  Error Close() override;

  const std::string& DestinationFilename() const { return destinationFilename; }

 private:
  std::string destinationFilename;
  std::unique_ptr<PendingFile> file;
};

// The sink for the input `inputFilename` with the output extension `extension` (".json").
std::unique_ptr<ExtensionSwappingFileSink> NewExtensionSwappingFileSink(
    const std::string& extension, const std::string& inputFilename);

// Makes an ExtensionSwappingFileSink per input, all with one extension. Never fails and touches
// no file.
class ExtensionSwappingFileWriterFactory : public SinkFactory {
 public:
  explicit ExtensionSwappingFileWriterFactory(std::string fileExtension)
      : fileExtension(std::move(fileExtension)) {}

  Result<std::unique_ptr<pelko::Sink>> Sink(const SinkParams& params) override;

 private:
  std::string fileExtension;
};

std::unique_ptr<ExtensionSwappingFileWriterFactory> NewExtensionSwappingFileSinkFactory(
    std::string fileExtension);

}  // namespace pelko
