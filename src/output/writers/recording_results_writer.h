#pragma once

#include <memory>
#include <string>
#include <vector>

#include "output/writers/results_writer.h"

namespace pelko {

// Passes every call to the writer below and keeps the file names of the results it wrote, in the
// order they were written: what tells, when several inputs write one file, whose result it holds.
// Owns the writer below; same threading as any ResultsWriter.
class RecordingResultsWriter : public ResultsWriter {
 public:
  explicit RecordingResultsWriter(std::unique_ptr<ResultsWriter> inner)
      : inner_(std::move(inner)) {}

  Error Start() override { return inner_->Start(); }
  Error Finish() override { return inner_->Finish(); }
  Error WriteResult(const std::string& fileName, const ProcessingResult& result) override;
  Error Skip(const std::string& fileName) override { return inner_->Skip(fileName); }

  // The names of the results written without error, in order.
  const std::vector<std::string>& Written() const { return written_; }

 private:
  std::unique_ptr<ResultsWriter> inner_;
  std::vector<std::string> written_;
};

}  // namespace pelko
