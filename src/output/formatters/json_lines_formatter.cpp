#include "output/formatters/json_lines_formatter.h"

namespace pelko {

JsonLinesResultsFormatter::JsonLinesResultsFormatter(JsonResultObjectWriter objectWriter)
    : writeObject(objectWriter) {}

Error JsonLinesResultsFormatter::Flush(Writer&) { return Error(); }

Error JsonLinesResultsFormatter::WriteResult(Writer& out, const std::string& fileName,
                                             const std::any& result, FormatOption) {
  JsonWriter json(false);
  if (Error err = writeObject(json, fileName, result)) return err;
  // One write per line, so the line reaches the output whole or not at all as far as we can.
  std::string line = json.Take();
  line += '\n';
  return out.Write(line).error();
}

std::unique_ptr<JsonLinesResultsFormatter> NewJsonLinesClassifyResultsFormatter() {
  return std::make_unique<JsonLinesResultsFormatter>(WriteClassificationObject);
}

std::unique_ptr<JsonLinesResultsFormatter> NewJsonLinesExtractionResultsFormatter() {
  return std::make_unique<JsonLinesResultsFormatter>(WriteExtractionObject);
}

}  // namespace pelko
