#pragma once

#include <memory>

#include "output/formatters/results_formatter.h"
#include "output/sinks/sink.h"
#include "output/writers/results_writer.h"

namespace pelko {

// Writes each result into a sink of its own made by the factory (a file next to the input):
// opened, written with IncludeHeader, flushed and closed within WriteResult. Outputs already
// written stay when a later one fails. A result that is already its sink's whole content (see
// Sink::TakeWhole) is only closed into place. Owns the factory and the formatter; the one
// formatter serves every output in turn.
class IndividualResultsWriter : public ResultsWriter {
 public:
  IndividualResultsWriter(std::unique_ptr<SinkFactory> factory,
                          std::unique_ptr<ResultsFormatter> formatter)
      : sinkFactory(std::move(factory)), resultsFormatter(std::move(formatter)) {}

  Error Finish() override { return Error(); }
  Error Start() override { return Error(); }
  // The first failing step (making, opening, formatting, flushing, closing) ends the call with
  // its error; a sink left open by a failure is released when it goes out of scope.
  Error WriteResult(const std::string& fileName, const ProcessingResult& result) override;

 private:
  std::unique_ptr<SinkFactory> sinkFactory;
  std::unique_ptr<ResultsFormatter> resultsFormatter;
};

std::unique_ptr<IndividualResultsWriter> NewIndividualResultsWriter(
    std::unique_ptr<SinkFactory> factory, std::unique_ptr<ResultsFormatter> formatter);

}  // namespace pelko
