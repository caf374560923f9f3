#pragma once

#include <memory>

#include "client/results/results.h"
#include "output/formatters/json_array_formatter.h"
#include "output/formatters/results_formatter_of.h"

namespace pelko {

// The formatters of the classify command. Each takes a ClassificationResult and refuses the other
// kinds with ErrUnexpectedType, writing nothing.

// One line per result under a "FILE DOCUMENT TYPE CONFIDENT" header: two columns of exactly 36
// and 32 characters (padded or cut, counted in characters, no ellipsis), a space after each, and
// the third value as it is. Write errors are not reported (a table is for reading on a
// terminal). Keeps no state.
class TableClassifyResultsFormatter : public ResultsFormatterOf<ClassificationResult> {
 public:
  Error Flush(Writer& out) override;

 protected:
  Error format(Writer& out, const std::string& fileName, const ClassificationResult& result,
               FormatOption options) override;
};

// One CSV record per result: file name, document type, confidence flag, relative confidence
// with three decimals. Each call's records reach the output before it returns. Keeps no state.
class CSVClassifyResultsFormatter : public ResultsFormatterOf<ClassificationResult> {
 public:
  Error Flush(Writer& out) override;

 protected:
  Error format(Writer& out, const std::string& fileName, const ClassificationResult& result,
               FormatOption options) override;
};

// A JSON array with one indented object per result (JsonArrayResultsFormatter).
class JsonClassifyResultsFormatter : public JsonArrayResultsFormatter<ClassificationResult> {
 public:
  JsonClassifyResultsFormatter();
};

std::unique_ptr<TableClassifyResultsFormatter> NewTableClassifyResultsFormatter();
std::unique_ptr<CSVClassifyResultsFormatter> NewCSVClassifyResultsFormatter();
std::unique_ptr<JsonClassifyResultsFormatter> NewJsonClassifyResultsFormatter();

}  // namespace pelko
