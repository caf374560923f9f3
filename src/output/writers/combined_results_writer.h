#pragma once

#include <memory>

#include "output/formatters/results_formatter.h"
#include "output/sinks/sink.h"
#include "output/writers/results_writer.h"

namespace pelko {

// Writes every result of a run into one sink (standard output or the -o file): the first result
// with IncludeHeader, the rest without; Finish lets the formatter close the output and then
// closes the sink. Owns the sink and the formatter.
class CombinedResultsWriter : public ResultsWriter {
 public:
  CombinedResultsWriter(std::unique_ptr<Sink> sink, std::unique_ptr<ResultsFormatter> formatter)
      : resultsFormatter(std::move(formatter)), resultSink(std::move(sink)) {}

  Error Finish() override;
  Error Start() override;
  // A result whose formatting failed still counts as the first one written.
  Error WriteResult(const std::string& fileName, const ProcessingResult& result) override;

 private:
  std::unique_ptr<ResultsFormatter> resultsFormatter;
  std::unique_ptr<Sink> resultSink;
  bool resultWritten = false;
};

std::unique_ptr<CombinedResultsWriter> NewCombinedResultsWriter(
    std::unique_ptr<Sink> sink, std::unique_ptr<ResultsFormatter> formatter);

}  // namespace pelko
