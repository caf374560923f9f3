/*
 * Builds CSV text in a buffer, deciding field by field whether quotes are needed, and passes it to
 * the output only on Flush.
 */
#include "base/csv_writer.h"

#include "base/text_width.h"

namespace pelko {

bool CsvFieldNeedsQuotes(std::string_view field) {
  if (field.empty()) return false;
  if (field == "\\.") return true;
  if (field.find_first_of(",\"\r\n") != std::string_view::npos) return true;
  // Only the first code point is tested for white space, so " a" is quoted and "a " is not.
  size_t pos = 0;
  return IsUnicodeSpace(NextCodePoint(field, pos));
}

void CsvWriter::Field(std::string_view field) {
  // The comma goes in front of a field, so the last field of a record needs no special case.
  if (!atRecordStart_) buf_ += ',';
  atRecordStart_ = false;
  if (!CsvFieldNeedsQuotes(field)) {
    buf_ += field;
    return;
  }
  buf_ += '"';
  for (char c : field) {
    if (c == '"') buf_ += '"';
    buf_ += c;
  }
  buf_ += '"';
}

void CsvWriter::EndRecord() {
  buf_ += '\n';
  atRecordStart_ = true;
}

void CsvWriter::Record(std::initializer_list<std::string_view> fields) {
  for (std::string_view f : fields) Field(f);
  EndRecord();
}

Error CsvWriter::Flush() {
  if (buf_.empty()) return Error();
  auto written = out_.Write(buf_);
  buf_.clear();
  return written.error();
}

}  // namespace pelko
