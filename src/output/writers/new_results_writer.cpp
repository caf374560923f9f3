/*
 * Chooses the writer, sink and formatter that fit a command's options and passes ownership down
 * the chain, so the caller holds just the writer. A combined output is opened here, before there
 * is any result, which makes a bad name fail early; files per input are left to a factory that is
 * asked as results arrive.
 */
#include "output/writers/new_results_writer.h"

#include "output/formatters/classify_formatters.h"
#include "output/formatters/extraction_formatters.h"
#include "output/formatters/json_lines_formatter.h"
#include "output/sinks/basic_writer_sink.h"
#include "output/sinks/extension_swapping_file_sink.h"
#include "output/writers/combined_results_writer.h"
#include "output/writers/individual_results_writer.h"
#include "platform/file_utils.h"

namespace pelko {

// A name that matches none of the three gets the table formatter without an error, so a misspelt
// format must be caught before this call.
std::unique_ptr<ResultsFormatter> NewExtractionResultsFormatter(const std::string& outputFormat) {
  if (outputFormat == "csv") return NewCSVExtractionResultsFormatter();
  if (outputFormat == "json") return NewJsonExtractionResultsFormatter();
  if (outputFormat == "jsonl") return NewJsonLinesExtractionResultsFormatter();
  return NewTableExtractionResultsFormatter();
}

// Takes the same names with the same fallback as the extraction variant; a format added to one is
// not picked up by the other.
std::unique_ptr<ResultsFormatter> NewClassificationResultsFormatter(
    const std::string& outputFormat) {
  if (outputFormat == "csv") return NewCSVClassifyResultsFormatter();
  if (outputFormat == "json") return NewJsonClassifyResultsFormatter();
  if (outputFormat == "jsonl") return NewJsonLinesClassifyResultsFormatter();
  return NewTableClassifyResultsFormatter();
}

Result<std::unique_ptr<ResultsWriter>> NewResultsWriter(bool multiFileOut,
                                                        const std::string& outputFile,
                                                        const std::string& fileExtension,
                                                        std::unique_ptr<ResultsFormatter> formatter,
                                                        const std::string& outputDir) {
  if (multiFileOut) {
    return std::unique_ptr<ResultsWriter>(NewIndividualResultsWriter(
        NewExtensionSwappingFileSinkFactory(fileExtension, outputDir), std::move(formatter)));
  }
  auto out = OpenForWriting(outputFile);
  // The formatter was passed by value, so it is destroyed on this path and the caller cannot reuse
  // it for another try.
  if (!out.ok()) return out.error();
  return std::unique_ptr<ResultsWriter>(
      NewCombinedResultsWriter(NewBasicWriterSink(std::move(*out)), std::move(formatter)));
}

}  // namespace pelko
