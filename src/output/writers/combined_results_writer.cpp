/*
 * Sends every result through one formatter into one sink. Start must come before the first result,
 * and Finish flushes the formatter before closing the sink because a formatter may still write its
 * ending.
 */
#include "output/writers/combined_results_writer.h"

namespace pelko {

Error CombinedResultsWriter::Start() { return resultSink->Open(); }

Error CombinedResultsWriter::WriteResult(const std::string& fileName,
                                         const ProcessingResult& result) {
  // Only the first call passes IncludeHeader, so the header appears once.
  FormatOption options = resultWritten ? 0 : IncludeHeader;
  resultWritten = true;
  return resultsFormatter->WriteResult(*resultSink, fileName, result, options);
}

Error CombinedResultsWriter::Finish() {
  if (Error err = resultsFormatter->Flush(*resultSink)) return err;
  return resultSink->Close();
}

std::unique_ptr<CombinedResultsWriter> NewCombinedResultsWriter(
    std::unique_ptr<Sink> sink, std::unique_ptr<ResultsFormatter> formatter) {
  return std::make_unique<CombinedResultsWriter>(std::move(sink), std::move(formatter));
}

}  // namespace pelko
