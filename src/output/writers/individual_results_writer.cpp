/*
 * Takes one result from sink to closed output within a single call, so no open sink is carried
 * over to the next result.
 */
#include "output/writers/individual_results_writer.h"

namespace pelko {

Error IndividualResultsWriter::WriteResult(const std::string& fileName,
                                           const ProcessingResult& result) {
  auto sink = sinkFactory->Sink(SinkParams{fileName});
  if (!sink.ok()) return sink.error();
  // Asked before Open, so a result the sink takes whole never goes through the formatter.
  if ((*sink)->TakeWhole(result)) return (*sink)->Close();
  if (Error err = (*sink)->Open()) return err;
  if (Error err = resultsFormatter->WriteResult(**sink, fileName, result, IncludeHeader)) {
    return err;
  }
  // Must come before Close: the formatter may still have an ending to write, such as the bracket
  // that closes a JSON array.
  if (Error err = resultsFormatter->Flush(**sink)) return err;
  return (*sink)->Close();
}

std::unique_ptr<IndividualResultsWriter> NewIndividualResultsWriter(
    std::unique_ptr<SinkFactory> factory, std::unique_ptr<ResultsFormatter> formatter) {
  return std::make_unique<IndividualResultsWriter>(std::move(factory), std::move(formatter));
}

}  // namespace pelko
