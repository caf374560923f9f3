/*
 * Writes each result as one compact JSON line. format fills a fresh JsonWriter through the object
 * writer given at construction, so no state passes between calls, and the factories pair each
 * result kind with its object writer.
 */
#include "output/formatters/json_lines_formatter.h"

namespace pelko {

template <class Kind>
JsonLinesResultsFormatter<Kind>::JsonLinesResultsFormatter(
    JsonResultObjectWriter<Kind> objectWriter)
    : writeObject(objectWriter) {}

template <class Kind>
Error JsonLinesResultsFormatter<Kind>::Flush(Writer&) {
  return Error();
}

template <class Kind>
Error JsonLinesResultsFormatter<Kind>::format(Writer& out, const std::string& fileName,
                                              const Kind& result, FormatOption) {
  // Line feeds inside texts are escaped by the JSON writer, so the one added below is the only one
  // in the line.
  JsonWriter json(false);
  writeObject(json, fileName, result);
  // One write per line, so the line reaches the output whole or not at all as far as we can.
  std::string line = json.Take();
  line += '\n';
  return out.Write(line).error();
}

// The member definitions are in this source file, so a further kind needs its own instantiation
// here to link.
template class JsonLinesResultsFormatter<ClassificationResult>;
template class JsonLinesResultsFormatter<ExtractionResult>;

std::unique_ptr<JsonLinesResultsFormatter<ClassificationResult>>
NewJsonLinesClassifyResultsFormatter() {
  return std::make_unique<JsonLinesResultsFormatter<ClassificationResult>>(
      WriteClassificationObject);
}

std::unique_ptr<JsonLinesResultsFormatter<ExtractionResult>>
NewJsonLinesExtractionResultsFormatter() {
  return std::make_unique<JsonLinesResultsFormatter<ExtractionResult>>(WriteExtractionObject);
}

}  // namespace pelko
