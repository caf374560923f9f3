#pragma once

#include <memory>

#include "output/formatters/results_formatter_of.h"

namespace pelko {

// The formatter of read and redact: the result is a stream whose bytes are copied to the output
// unchanged. Takes ownership of the stream's closing: the stream is closed after the copy, also
// when the copy failed. Keeps no state.
class NoopResultsFormatter : public ResultsFormatterOf<std::shared_ptr<ReadCloser>> {
 public:
  Error Flush(Writer& out) override;

 protected:
  // An empty pointer is refused as no result at all ("Unexpected type: <nil>").
  Error format(Writer& out, const std::string& fileName, const std::shared_ptr<ReadCloser>& result,
               FormatOption options) override;
};

}  // namespace pelko
