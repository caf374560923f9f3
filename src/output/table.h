#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace pelko {

// A borderless text table measured in display columns: a header line, a rule of dashes, then
// the rows, each framed by two spaces. Cells that read as decimal numbers are right-aligned,
// others left-aligned; a cell with line breaks spans several lines. Nothing is written until
// Render, which writes the whole table in one piece. Not thread-safe.
class Table {
 public:
  Table(std::ostream& out, std::vector<std::string> headers);

  // Adds one row in display order; a missing cell is empty, a surplus one is dropped.
  void Append(std::vector<std::string> row);
  // Writes the table to the stream given at construction, without flushing it.
  void Render();

 private:
  std::ostream& out_;
  std::vector<std::string> headers_;
  std::vector<std::vector<std::string>> rows_;
};

Table NewTable(std::ostream& out, std::vector<std::string> headers);

// True when `cell`, without surrounding white space, is a decimal number such as 42, -1,234
// or 3.50, which the table right-aligns.
bool IsTableNumber(const std::string& cell);

}  // namespace pelko
