/*
 * Writes classification results as table lines, CSV records or JSON objects. The table and CSV
 * formatters finish their output within each format call, so their Flush has nothing left to do.
 * The JSON one leaves the array to its base class and supplies the function for a single object.
 */
#include "output/formatters/classify_formatters.h"

#include <fmt/format.h>

#include "base/csv_writer.h"
#include "base/text_width.h"
#include "output/formatters/file_name_forms.h"
#include "output/formatters/json_result_objects.h"

namespace pelko {

namespace {

// One line of the table, its columns padded or cut to 36 and 32 characters.
void appendTableLine(std::string& out, std::string_view file, std::string_view documentType,
                     std::string_view confident) {
  // The third value starts at character 71 (36 + 1 + 32 + 1 come before it), in the header line
  // too, since both go through here.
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

Error TableClassifyResultsFormatter::format(Writer& out, const std::string& fileName,
                                            const ClassificationResult& result,
                                            FormatOption options) {
  // Header and result are gathered into one string and handed over in a single Write.
  std::string text;
  if (options & IncludeHeader) appendTableLine(text, "FILE", "DOCUMENT TYPE", "CONFIDENT");
  appendTableLine(text, LastPathElement(fileName), result.DocumentType,
                  boolText(result.IsConfident));
  return out.Write(text).error();
}

Error CSVClassifyResultsFormatter::Flush(Writer&) { return Error(); }

// A RelativeConfidence of 0.0625 lies exactly between two values of three decimals and is written
// as 0.062.
Error CSVClassifyResultsFormatter::format(Writer& out, const std::string& fileName,
                                          const ClassificationResult& result,
                                          FormatOption options) {
  CsvWriter csv(out);
  if (options & IncludeHeader) {
    csv.Record({"File", "Document Type", "Confident", "Relative Confidence"});
  }
  // fmt rounds the exact binary value, ties to even, like printf's "%.3f".
  csv.Record({WithPlatformSeparators(fileName), result.DocumentType, boolText(result.IsConfident),
              fmt::format("{:.3f}", result.RelativeConfidence)});
  // The CsvWriter ends with this call, so it is flushed here, and the caller gets the outcome of
  // that flush.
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
