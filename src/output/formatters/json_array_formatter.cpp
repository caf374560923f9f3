#include "output/formatters/json_array_formatter.h"

namespace pelko {

JsonArrayResultsFormatter::JsonArrayResultsFormatter(JsonResultObjectWriter objectWriter)
    : writeObject(objectWriter) {}

Error JsonArrayResultsFormatter::Flush(Writer& out) {
  if (!headerWritten) return Error();
  return out.Write("]").error();
}

Error JsonArrayResultsFormatter::WriteResult(Writer& out, const std::string& fileName,
                                             const std::any& result, FormatOption options) {
  JsonWriter json(true);
  if (Error err = writeObject(json, fileName, result)) return err;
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

}  // namespace pelko
