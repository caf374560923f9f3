#pragma once

#include <memory>

#include "output/formatters/json_result_objects.h"
#include "output/formatters/results_formatter_of.h"

namespace pelko {

// JSON Lines: one compact JSON object per result, on a line of its own ending in a line feed,
// written whole as the result arrives. There is no framing, so a reader can take the output line
// by line and a run that is killed leaves only whole lines. The objects are those of the JSON
// formatters. Keeps no state. Made for classification and extraction results.
template <class Kind>
class JsonLinesResultsFormatter : public ResultsFormatterOf<Kind> {
 public:
  explicit JsonLinesResultsFormatter(JsonResultObjectWriter<Kind> writeObject);

  Error Flush(Writer& out) override;

 protected:
  Error format(Writer& out, const std::string& fileName, const Kind& result,
               FormatOption options) override;

 private:
  JsonResultObjectWriter<Kind> writeObject;
};

std::unique_ptr<JsonLinesResultsFormatter<ClassificationResult>>
NewJsonLinesClassifyResultsFormatter();
std::unique_ptr<JsonLinesResultsFormatter<ExtractionResult>>
NewJsonLinesExtractionResultsFormatter();

}  // namespace pelko
