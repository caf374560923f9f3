/*
 * Builds one JSON array across calls: WriteResult puts the opening bracket or a comma before each
 * object, and Flush adds the closing bracket. headerWritten and resultsWritten carry the framing
 * between calls, so the result with IncludeHeader comes first and Flush last.
 */
#include "base/json_writer.h"
#include "output/formatters/extraction_formatters.h"
#include "output/formatters/json_result_objects.h"

namespace pelko {

Error JsonExtractionResultsFormatter::Flush(Writer& out) {
  if (!headerWritten) return Error();
  return out.Write("]").error();
}

Error JsonExtractionResultsFormatter::WriteResult(Writer& out, const std::string& fileName,
                                                  const std::any& result, FormatOption options) {
  JsonWriter json(true);
  // Returning before either flag changes means a refused first result leaves Flush with nothing to
  // close.
  if (Error err = WriteExtractionObject(json, fileName, result)) return err;
  // The framing goes out with the object in one write (see the classification twin).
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

std::unique_ptr<JsonExtractionResultsFormatter> NewJsonExtractionResultsFormatter() {
  return std::make_unique<JsonExtractionResultsFormatter>();
}

}  // namespace pelko
