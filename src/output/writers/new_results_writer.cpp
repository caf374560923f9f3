/*
 * Picks the writer for a command and builds it from the sink side up: a factory that makes a sink
 * per input, or one sink around an output opened here. The formatter moves into whichever writer
 * is built.
 */
#include "output/writers/new_results_writer.h"

#include "output/sinks/basic_writer_sink.h"
#include "output/sinks/extension_swapping_file_sink.h"
#include "output/writers/combined_results_writer.h"
#include "output/writers/individual_results_writer.h"
#include "platform/file_utils.h"

namespace pelko {

Result<std::unique_ptr<ResultsWriter>> NewResultsWriter(bool multiFileOut,
                                                        const std::string& outputFile,
                                                        const std::string& fileExtension,
                                                        std::unique_ptr<ResultsFormatter> formatter,
                                                        const std::string& outputDir) {
  if (multiFileOut) {
    return std::unique_ptr<ResultsWriter>(NewIndividualResultsWriter(
        NewExtensionSwappingFileSinkFactory(fileExtension, outputDir), std::move(formatter)));
  }
  // Opened before the combined writer is built, so a bad path is reported here, before any result
  // is processed. The formatter is then released with the parameter that holds it.
  auto out = OpenForWriting(outputFile);
  if (!out.ok()) return out.error();
  return std::unique_ptr<ResultsWriter>(
      NewCombinedResultsWriter(NewBasicWriterSink(std::move(*out)), std::move(formatter)));
}

}  // namespace pelko
