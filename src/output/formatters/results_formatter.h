#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "base/streams.h"
#include "client/processing_result.h"

namespace pelko {

// A set of bits telling a formatter how to write one result.
using FormatOption = int32_t;
// This result is the first one of its output: write what opens the output (a header line, an
// opening bracket) before it.
inline constexpr FormatOption IncludeHeader = 1;

// Turns one result into bytes. Abstract because each output format is one formatter; the real
// ones are the table, CSV and JSON formatters of classification and extraction and the
// pass-through NoopResultsFormatter, each a ResultsFormatterOf the one kind it has text for. One
// instance serves every output of one results writer, so state kept between calls spans files.
// Called from one thread at a time; no locking.
class ResultsFormatter {
 public:
  ResultsFormatter() = default;
  ResultsFormatter(const ResultsFormatter&) = delete;
  ResultsFormatter& operator=(const ResultsFormatter&) = delete;
  virtual ~ResultsFormatter() = default;

  // Writes what closes the output `out` (a closing bracket, a note).
  virtual Error Flush(Writer& out) = 0;
  // Writes `result`, which came from the input `fileName`, into `out`. A result of a kind the
  // formatter has no text for is refused with an error and nothing is written.
  virtual Error WriteResult(Writer& out, const std::string& fileName,
                            const ProcessingResult& result, FormatOption options) = 0;
};

}  // namespace pelko
