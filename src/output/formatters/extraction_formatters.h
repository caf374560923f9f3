#pragma once

#include <memory>

#include "client/results/results.h"
#include "output/formatters/json_array_formatter.h"
#include "output/formatters/results_formatter_of.h"

namespace pelko {

// The formatters of the extract command. Each takes an ExtractionResult and refuses the other
// kinds, writing nothing: table and CSV with "unexpected type: " and the kind's name (KindName),
// JSON with ErrUnexpectedType.

// Column widths of the table, in terminal columns.
inline constexpr int FileColumnWidth = 35;
inline constexpr int FieldColumnWidth = 31;

// A column per field under a header row of field names; values wrap within their column.
// Rejected fields are marked "* " and make Flush add a note, for this and every later output
// (the mark is never cleared).
class TableExtractionResultsFormatter : public ResultsFormatterOf<ExtractionResult> {
 public:
  Error Flush(Writer& out) override;

 protected:
  Error format(Writer& out, const std::string& fileName, const ExtractionResult& result,
               FormatOption options) override;
  Error refuse(const ProcessingResult& result) const override;

 private:
  bool outputRejectedFieldNotice = false;
};

// One CSV record per file, values of a field joined by "|"; the header record holds the field
// names of the first result of the output. Keeps no state.
class CSVExtractionResultsFormatter : public ResultsFormatterOf<ExtractionResult> {
 public:
  Error Flush(Writer& out) override;

 protected:
  Error format(Writer& out, const std::string& fileName, const ExtractionResult& result,
               FormatOption options) override;
  Error refuse(const ProcessingResult& result) const override;
};

// A JSON array of the whole results, each object led by "filename"
// (JsonArrayResultsFormatter).
class JsonExtractionResultsFormatter : public JsonArrayResultsFormatter<ExtractionResult> {
 public:
  JsonExtractionResultsFormatter();
};

std::unique_ptr<TableExtractionResultsFormatter> NewTableExtractionResultsFormatter();
std::unique_ptr<CSVExtractionResultsFormatter> NewCSVExtractionResultsFormatter();
std::unique_ptr<JsonExtractionResultsFormatter> NewJsonExtractionResultsFormatter();

}  // namespace pelko
