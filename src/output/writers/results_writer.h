#pragma once

#include <string>

#include "base/error.h"
#include "client/processing_result.h"

namespace pelko {

// Receives each file's result as a parallel run delivers it and puts it where the user asked.
// Abstract because results go into one combined output or into one file per input; the real
// ones are CombinedResultsWriter and IndividualResultsWriter. Called from one thread at a time:
// Start once, WriteResult per result, Finish once. No locking.
class ResultsWriter {
 public:
  ResultsWriter() = default;
  ResultsWriter(const ResultsWriter&) = delete;
  ResultsWriter& operator=(const ResultsWriter&) = delete;
  virtual ~ResultsWriter() = default;

  virtual Error Finish() = 0;
  virtual Error Start() = 0;
  // A stream result is read and closed here. Written completely before this returns.
  virtual Error WriteResult(const std::string& fileName, const ProcessingResult& result) = 0;
  // `fileName` failed and will have no result. Only a writer that holds results back cares.
  virtual Error Skip(const std::string& fileName) {
    (void)fileName;
    return Error();
  }
};

}  // namespace pelko
