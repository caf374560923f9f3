#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/streams.h"

namespace pelko {

// Writes records in the one CSV layout the program uses: "," between fields, "\n" after each
// record; a field is quoted when it holds a comma, a double quote, CR or LF, starts with Unicode
// white space, or is exactly "\." (inside quotes a double quote is doubled, CR and LF stay as
// they are); an empty field is never quoted. Records collect in memory until Flush, which hands
// them to the output in one write. Holds `out` by reference; not thread-safe.
class CsvWriter {
 public:
  explicit CsvWriter(Writer& out) : out_(out) {}

  // Adds one field to the current record.
  void Field(std::string_view field);
  // Ends the current record.
  void EndRecord();
  // One whole record.
  void Record(std::initializer_list<std::string_view> fields);
  // Writes what has collected and returns the write's error; the buffer is emptied either way.
  Error Flush();

 private:
  Writer& out_;
  std::string buf_;
  bool atRecordStart_ = true;
};

// Whether `field` has to be written between double quotes.
bool CsvFieldNeedsQuotes(std::string_view field);

}  // namespace pelko
