/*
 * Lays out extraction results as a table row or a CSV record per file, and ties the JSON array
 * framing to the extraction object writer. Both format methods read the fields through fieldsOf
 * and turn each into one text with FieldFormatter, differing in the separator and in the text for
 * a missing result. The table formatter carries one flag from format to Flush, which decides
 * whether the closing note is written.
 */
#include "output/formatters/extraction_formatters.h"

#include <string>

#include "base/csv_writer.h"
#include "output/formatters/field_formatter.h"
#include "output/formatters/file_name_forms.h"
#include "output/formatters/json_result_objects.h"
#include "output/formatters/table_row.h"

namespace pelko {

namespace {

// Absent field results read as an empty list, so such a result still gives a row with just the
// file name. The empty list is static because a reference to it is returned.
const std::vector<FieldResult>& fieldsOf(const ExtractionResult& r) {
  static const std::vector<FieldResult> kNone;
  return r.FieldResults ? *r.FieldResults : kNone;
}

Error unexpectedTypeLowerCase(const ProcessingResult& result) {
  return Error::New("unexpected type: " + std::string(KindName(result)));
}

}  // namespace

// The note belongs to the end of the output, after the last row, so format just records that it is
// needed.
Error TableExtractionResultsFormatter::Flush(Writer& out) {
  if (!outputRejectedFieldNotice) return Error();
  return out.Write("\n(*) denotes a rejected field\n").error();
}

Error TableExtractionResultsFormatter::refuse(const ProcessingResult& result) const {
  return unexpectedTypeLowerCase(result);
}

Error TableExtractionResultsFormatter::format(Writer& out, const std::string& fileName,
                                              const ExtractionResult& result,
                                              FormatOption options) {
  const std::vector<FieldResult>& fields = fieldsOf(result);
  std::vector<TableCell> cells;
  cells.reserve(fields.size() + 1);

  std::string text;
  if (options & IncludeHeader) {
    cells.push_back({"File", FileColumnWidth, false});
    for (const FieldResult& field : fields) {
      cells.push_back({field.FieldName, FieldColumnWidth, false});
    }
    text = RenderTableRow(cells);
    cells.clear();
  }

  // The texts are finished before cells are built from them, and they live until the row is
  // rendered, so a cell may refer to its text without holding a copy.
  std::vector<std::string> values;
  values.reserve(fields.size());
  for (const FieldResult& field : fields) {
    std::string value = FieldFormatter(field, ", ", "(no result)").String();
    if (field.Rejected) {
      // The mark goes in front of the finished text, so a rejected field without a result reads "*
      // (no result)".
      value.insert(0, "* ");
      outputRejectedFieldNotice = true;
    }
    values.push_back(std::move(value));
  }
  cells.push_back({LastPathElement(fileName), FileColumnWidth, false});
  for (const std::string& value : values) cells.push_back({value, FieldColumnWidth, true});
  text += RenderTableRow(cells);
  // Header and row leave in one write.
  return out.Write(text).error();
}

Error CSVExtractionResultsFormatter::Flush(Writer&) { return Error(); }

Error CSVExtractionResultsFormatter::refuse(const ProcessingResult& result) const {
  return unexpectedTypeLowerCase(result);
}

Error CSVExtractionResultsFormatter::format(Writer& out, const std::string& fileName,
                                            const ExtractionResult& result, FormatOption options) {
  const std::vector<FieldResult>& fields = fieldsOf(result);
  CsvWriter csv(out);
  if (options & IncludeHeader) {
    csv.Field("Filename");
    for (const FieldResult& field : fields) csv.Field(field.FieldName);
    csv.EndRecord();
  }
  // CSV keeps the whole path, where the table shows its last element.
  csv.Field(WithPlatformSeparators(fileName));
  // Rejected fields get no mark here, and a field without a result becomes an empty field, which
  // keeps the later values under their headers.
  for (const FieldResult& field : fields) csv.Field(FieldFormatter(field, "|", "").String());
  csv.EndRecord();
  // The CsvWriter lives for this call, so its records must be flushed before it goes; this is also
  // where a failure is returned.
  return csv.Flush();
}

JsonExtractionResultsFormatter::JsonExtractionResultsFormatter()
    : JsonArrayResultsFormatter(WriteExtractionObject) {}

std::unique_ptr<TableExtractionResultsFormatter> NewTableExtractionResultsFormatter() {
  return std::make_unique<TableExtractionResultsFormatter>();
}
std::unique_ptr<CSVExtractionResultsFormatter> NewCSVExtractionResultsFormatter() {
  return std::make_unique<CSVExtractionResultsFormatter>();
}
std::unique_ptr<JsonExtractionResultsFormatter> NewJsonExtractionResultsFormatter() {
  return std::make_unique<JsonExtractionResultsFormatter>();
}

}  // namespace pelko
