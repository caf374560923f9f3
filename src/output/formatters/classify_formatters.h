#pragma once

#include <memory>
#include <string_view>

#include "output/formatters/json_array_formatter.h"
#include "output/formatters/results_formatter.h"

namespace pelko {

// The formatters of the classify command. Each takes a ClassificationResult and refuses any
// other value with ErrUnexpectedType, writing nothing.

// The line layout of the table: two columns of exactly 36 and 32 characters (padded or cut,
// counted in characters, no ellipsis) and the third value as it is.
inline constexpr std::string_view TableClassifyFormatterOutputFormat = "%-36.36s %-32.32s %v\n";

// One line per result under a "FILE DOCUMENT TYPE CONFIDENT" header. Write errors are not
// reported (a table is for reading on a terminal). Keeps no state.
class TableClassifyResultsFormatter : public ResultsFormatter {
 public:
  Error Flush(Writer& out) override;
  Error WriteResult(Writer& out, const std::string& fileName, const std::any& result,
                    FormatOption options) override;
};

// One CSV record per result: file name, document type, confidence flag, relative confidence
// with three decimals. Each call's records reach the output before it returns. Keeps no state.
class CSVClassifyResultsFormatter : public ResultsFormatter {
 public:
  Error Flush(Writer& out) override;
  Error WriteResult(Writer& out, const std::string& fileName, const std::any& result,
                    FormatOption options) override;
};

// A JSON array with one indented object per result (JsonArrayResultsFormatter).
class JsonClassifyResultsFormatter : public JsonArrayResultsFormatter {
 public:
  JsonClassifyResultsFormatter();
};

std::unique_ptr<TableClassifyResultsFormatter> NewTableClassifyResultsFormatter();
std::unique_ptr<CSVClassifyResultsFormatter> NewCSVClassifyResultsFormatter();
std::unique_ptr<JsonClassifyResultsFormatter> NewJsonClassifyResultsFormatter();

}  // namespace pelko
