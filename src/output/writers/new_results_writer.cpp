#include "output/writers/new_results_writer.h"

#include "config/file_utils.h"
#include "output/formatters/classify_formatters.h"
#include "output/formatters/extraction_formatters.h"
#include "output/formatters/json_lines_formatter.h"
#include "output/formatters/noop_results_formatter.h"
#include "output/sinks/basic_writer_sink.h"
#include "output/sinks/extension_swapping_file_sink.h"
#include "output/writers/combined_results_writer.h"
#include "output/writers/individual_results_writer.h"

namespace pelko {

namespace {

std::unique_ptr<ResultsFormatter> extractionFormatter(const std::string& outputFormat) {
  if (outputFormat == "csv") return NewCSVExtractionResultsFormatter();
  if (outputFormat == "json") return NewJsonExtractionResultsFormatter();
  if (outputFormat == "jsonl") return NewJsonLinesExtractionResultsFormatter();
  return NewTableExtractionResultsFormatter();
}

std::unique_ptr<ResultsFormatter> classificationFormatter(const std::string& outputFormat) {
  if (outputFormat == "csv") return NewCSVClassifyResultsFormatter();
  if (outputFormat == "json") return NewJsonClassifyResultsFormatter();
  if (outputFormat == "jsonl") return NewJsonLinesClassifyResultsFormatter();
  return NewTableClassifyResultsFormatter();
}

}  // namespace

Result<std::unique_ptr<ResultsWriter>> newResultsWriter(
    bool multiFileOut, const std::string& outputFile, const std::string& fileExtension,
    std::unique_ptr<ResultsFormatter> formatter) {
  if (multiFileOut) {
    return std::unique_ptr<ResultsWriter>(NewIndividualResultsWriter(
        NewExtensionSwappingFileSinkFactory(fileExtension), std::move(formatter)));
  }
  auto out = OpenForWriting(outputFile);
  if (!out.ok()) return out.error();
  return std::unique_ptr<ResultsWriter>(
      NewCombinedResultsWriter(NewBasicWriterSink(std::move(*out)), std::move(formatter)));
}

Result<std::unique_ptr<ResultsWriter>> NewExtractionResultsWriter(bool multiFileOut,
                                                                  const std::string& outputFile,
                                                                  const std::string& outputFormat) {
  return newResultsWriter(multiFileOut, outputFile, "." + outputFormat,
                          extractionFormatter(outputFormat));
}

Result<std::unique_ptr<ResultsWriter>> NewClassificationResultsWriter(
    bool multiFileOut, const std::string& outputFile, const std::string& outputFormat) {
  return newResultsWriter(multiFileOut, outputFile, "." + outputFormat,
                          classificationFormatter(outputFormat));
}

Result<std::unique_ptr<ResultsWriter>> NewReaderResultsWriter(bool multiFileOut,
                                                              const std::string& outputFile,
                                                              const std::string& outputFormat) {
  return newResultsWriter(multiFileOut, outputFile, ".ocr." + outputFormat,
                          std::make_unique<NoopResultsFormatter>());
}

Result<std::unique_ptr<ResultsWriter>> NewRedactResultsWriter(bool multiFileOut,
                                                              const std::string& outputFile) {
  return newResultsWriter(multiFileOut, outputFile, ".redacted.pdf",
                          std::make_unique<NoopResultsFormatter>());
}

}  // namespace pelko
