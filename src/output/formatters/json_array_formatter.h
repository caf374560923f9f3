#pragma once

#include "output/formatters/json_result_objects.h"
#include "output/formatters/results_formatter_of.h"

namespace pelko {

// A JSON array with one indented object per result: "[" with the first result of an output,
// ",\n" before each later one, and "]" at Flush only when "[" was written, so an output without
// results stays empty. The objects are those of the JSON Lines formatters; the classification and
// extraction JSON formatters are this framing over their object writer. Made for those two kinds.
template <class Kind>
class JsonArrayResultsFormatter : public ResultsFormatterOf<Kind> {
 public:
  explicit JsonArrayResultsFormatter(JsonResultObjectWriter<Kind> writeObject);

  Error Flush(Writer& out) override;

 protected:
  Error format(Writer& out, const std::string& fileName, const Kind& result,
               FormatOption options) override;

 private:
  JsonResultObjectWriter<Kind> writeObject;
  bool resultsWritten = false;
  bool headerWritten = false;
};

}  // namespace pelko
