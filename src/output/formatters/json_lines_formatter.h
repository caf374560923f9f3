#pragma once

#include <memory>

#include "output/formatters/json_result_objects.h"
#include "output/formatters/results_formatter.h"

namespace pelko {

// JSON Lines: one compact JSON object per result, on a line of its own ending in a line feed,
// written whole as the result arrives. There is no framing, so a reader can take the output line
// by line and a run that is killed leaves only whole lines. The objects are those of the JSON
// formatters. Keeps no state.
class JsonLinesResultsFormatter : public ResultsFormatter {
 public:
  explicit JsonLinesResultsFormatter(JsonResultObjectWriter writeObject);

  Error Flush(Writer& out) override;
  Error WriteResult(Writer& out, const std::string& fileName, const std::any& result,
                    FormatOption options) override;

 private:
  JsonResultObjectWriter writeObject;
};

std::unique_ptr<JsonLinesResultsFormatter> NewJsonLinesClassifyResultsFormatter();
std::unique_ptr<JsonLinesResultsFormatter> NewJsonLinesExtractionResultsFormatter();

}  // namespace pelko
