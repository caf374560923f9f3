#pragma once

#include "output/formatters/json_result_objects.h"
#include "output/formatters/results_formatter.h"

namespace pelko {

// A JSON array with one indented object per result: "[" with the first result of an output,
// ",\n" before each later one, and "]" at Flush only when "[" was written, so an output without
// results stays empty. The objects are those of the JSON Lines formatters; the classification and
// extraction JSON formatters are this framing over their object writer.
class JsonArrayResultsFormatter : public ResultsFormatter {
 public:
  explicit JsonArrayResultsFormatter(JsonResultObjectWriter writeObject);

  Error Flush(Writer& out) override;
  Error WriteResult(Writer& out, const std::string& fileName, const std::any& result,
                    FormatOption options) override;

 private:
  JsonResultObjectWriter writeObject;
  bool resultsWritten = false;
  bool headerWritten = false;
};

}  // namespace pelko
