#pragma once

#include <string>

#include "output/formatters/results_formatter.h"
#include "testing/test_writers.h"

namespace pelko::fuzz {

// What `formatter` writes for `result` given twice, the first time with the header, then
// flushed: the path every results writer takes.
inline std::string FormatTwice(ResultsFormatter& formatter, const ProcessingResult& result) {
  StringWriter out;
  (void)formatter.WriteResult(out, "in.pdf", result, IncludeHeader);
  (void)formatter.WriteResult(out, "second.pdf", result, 0);
  (void)formatter.Flush(out);
  return out.Text();
}

}  // namespace pelko::fuzz
