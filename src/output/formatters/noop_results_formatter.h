#pragma once

#include "output/formatters/results_formatter.h"

namespace pelko {

// The formatter of read and redact: the result is a std::shared_ptr<ReadCloser> whose bytes are
// copied to the output unchanged. Takes ownership of the stream's closing: the stream is closed
// after the copy, also when the copy failed. Keeps no state.
class NoopResultsFormatter : public ResultsFormatter {
 public:
  Error Flush(Writer& out) override;
  Error WriteResult(Writer& out, const std::string& fileName, const std::any& result,
                    FormatOption options) override;
};

}  // namespace pelko
