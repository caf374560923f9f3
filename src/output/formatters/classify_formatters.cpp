#include "output/formatters/classify_formatters.h"

#include <fmt/format.h>

#include "base/csv_writer.h"
#include "base/text_width.h"
#include "client/results/results.h"
#include "output/formatters/file_name_forms.h"
#include "output/formatters/json_result_objects.h"
#include "output/formatters/unexpected_type.h"

namespace pelko {

namespace {

// One line of the table, its columns padded or cut to 36 and 32 characters.
void appendTableLine(std::string& out, std::string_view file, std::string_view documentType,
                     std::string_view confident) {
  out += FitToChars(file, 36);
  out += ' ';
  out += FitToChars(documentType, 32);
  out += ' ';
  out += confident;
  out += '\n';
}

const char* boolText(bool b) { return b ? "true" : "false"; }

}  // namespace

Error TableClassifyResultsFormatter::Flush(Writer&) { return Error(); }

Error TableClassifyResultsFormatter::WriteResult(Writer& out, const std::string& fileName,
                                                 const std::any& result, FormatOption options) {
  const auto* r = std::any_cast<ClassificationResult>(&result);
  if (r == nullptr) return ErrUnexpectedType(result);
  std::string text;
  if (options & IncludeHeader) appendTableLine(text, "FILE", "DOCUMENT TYPE", "CONFIDENT");
  appendTableLine(text, LastPathElement(fileName), r->DocumentType, boolText(r->IsConfident));
  return out.Write(text).error();
}

Error CSVClassifyResultsFormatter::Flush(Writer&) { return Error(); }

Error CSVClassifyResultsFormatter::WriteResult(Writer& out, const std::string& fileName,
                                               const std::any& result, FormatOption options) {
  const auto* r = std::any_cast<ClassificationResult>(&result);
  if (r == nullptr) return ErrUnexpectedType(result);
  CsvWriter csv(out);
  if (options & IncludeHeader) {
    csv.Record({"File", "Document Type", "Confident", "Relative Confidence"});
  }
  // fmt rounds the exact binary value, ties to even, like printf's "%.3f".
  csv.Record({WithPlatformSeparators(fileName), r->DocumentType, boolText(r->IsConfident),
              fmt::format("{:.3f}", r->RelativeConfidence)});
  return csv.Flush();
}

JsonClassifyResultsFormatter::JsonClassifyResultsFormatter()
    : JsonArrayResultsFormatter(WriteClassificationObject) {}

std::unique_ptr<TableClassifyResultsFormatter> NewTableClassifyResultsFormatter() {
  return std::make_unique<TableClassifyResultsFormatter>();
}
std::unique_ptr<CSVClassifyResultsFormatter> NewCSVClassifyResultsFormatter() {
  return std::make_unique<CSVClassifyResultsFormatter>();
}
std::unique_ptr<JsonClassifyResultsFormatter> NewJsonClassifyResultsFormatter() {
  return std::make_unique<JsonClassifyResultsFormatter>();
}

}  // namespace pelko
