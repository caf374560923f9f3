#include "output/formatters/json_array_formatter.h"

namespace pelko {

template <class Kind>
JsonArrayResultsFormatter<Kind>::JsonArrayResultsFormatter(
    JsonResultObjectWriter<Kind> objectWriter)
    : writeObject(objectWriter) {}

template <class Kind>
Error JsonArrayResultsFormatter<Kind>::Flush(Writer& out) {
  if (!headerWritten) return Error();
  return out.Write("]").error();
}

template <class Kind>
Error JsonArrayResultsFormatter<Kind>::format(Writer& out, const std::string& fileName,
                                              const Kind& result, FormatOption options) {
  JsonWriter json(true);
  writeObject(json, fileName, result);
  // The framing goes out with the object in one write; its own failure is not looked at apart
  // from the object's.
  std::string text;
  if (options & IncludeHeader) {
    headerWritten = true;
    text = "[";
  } else if (resultsWritten) {
    text = ",\n";
  }
  text += json.str();
  auto written = out.Write(text);
  resultsWritten = true;
  return written.error();
}

template class JsonArrayResultsFormatter<ClassificationResult>;
template class JsonArrayResultsFormatter<ExtractionResult>;

}  // namespace pelko
