#include "base/json_writer.h"
#include "client/results/results.h"
#include "client/results/results_json.h"
#include "output/formatters/extraction_formatters.h"
#include "output/formatters/file_name_forms.h"
#include "output/formatters/unexpected_type.h"

namespace pelko {

Error JsonExtractionResultsFormatter::Flush(Writer& out) {
  if (!headerWritten) return Error();
  return out.Write("]").error();
}

Error JsonExtractionResultsFormatter::WriteResult(Writer& out, const std::string& fileName,
                                                  const std::any& result, FormatOption options) {
  const auto* r = std::any_cast<ExtractionResult>(&result);
  if (r == nullptr) return ErrUnexpectedType(result);
  // The framing goes out with the object in one write (see the classification twin).
  std::string text;
  if (options & IncludeHeader) {
    headerWritten = true;
    text = "[";
  } else if (resultsWritten) {
    text = ",\n";
  }
  JsonWriter json(true);
  json.BeginObject();
  json.Key("filename");
  json.String(WithBackslashes(fileName));
  WriteJsonMembers(json, *r);
  json.EndObject();
  text += json.str();
  auto written = out.Write(text);
  resultsWritten = true;
  return written.error();
}

std::unique_ptr<JsonExtractionResultsFormatter> NewJsonExtractionResultsFormatter() {
  return std::make_unique<JsonExtractionResultsFormatter>();
}

}  // namespace pelko
