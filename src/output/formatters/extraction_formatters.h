#pragma once

#include <memory>

#include "output/formatters/json_array_formatter.h"
#include "output/formatters/results_formatter.h"

namespace pelko {

// The formatters of the extract command. Each takes an ExtractionResult and refuses any other
// value, writing nothing: table and CSV with "unexpected type: %T", JSON with
// "Unexpected type: %T".

// Column widths of the table, in terminal columns.
inline constexpr int FileColumnWidth = 35;
inline constexpr int FieldColumnWidth = 31;

// A column per field under a header row of field names; values wrap within their column.
// Rejected fields are marked "* " and make Flush add a note, for this and every later output
// (the mark is never cleared).
class TableExtractionResultsFormatter : public ResultsFormatter {
 public:
  Error Flush(Writer& out) override;
  Error WriteResult(Writer& out, const std::string& fileName, const std::any& result,
                    FormatOption options) override;

 private:
  bool outputRejectedFieldNotice = false;
};

// One CSV record per file, values of a field joined by "|"; the header record holds the field
// names of the first result of the output. Keeps no state.
class CSVExtractionResultsFormatter : public ResultsFormatter {
 public:
  Error Flush(Writer& out) override;
  Error WriteResult(Writer& out, const std::string& fileName, const std::any& result,
                    FormatOption options) override;
};

// A JSON array of the whole results, each object led by "filename"
// (JsonArrayResultsFormatter).
class JsonExtractionResultsFormatter : public JsonArrayResultsFormatter {
 public:
  JsonExtractionResultsFormatter();
};

std::unique_ptr<TableExtractionResultsFormatter> NewTableExtractionResultsFormatter();
std::unique_ptr<CSVExtractionResultsFormatter> NewCSVExtractionResultsFormatter();
std::unique_ptr<JsonExtractionResultsFormatter> NewJsonExtractionResultsFormatter();

}  // namespace pelko
