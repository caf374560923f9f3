/*
 * Lays out text cells in columns and writes them to a stream in one go. Append just stores rows;
 * Render first measures the headers and all rows to find each column's widest line, then pads and
 * joins the lines into one string, since no line can be padded before every cell has been
 * measured. The headers fix the number of columns.
 */
#include "output/table.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

#include "base/text_width.h"

namespace pelko {
namespace {

// The lines are views into `cell`, which must outlive them. There is one line more than there are
// line breaks, so an empty cell still gives one empty line.
std::vector<std::string_view> splitLines(std::string_view cell) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t nl = cell.find('\n'); nl != std::string_view::npos; nl = cell.find('\n', start)) {
    lines.push_back(cell.substr(start, nl - start));
    start = nl + 1;
  }
  lines.push_back(cell.substr(start));
  return lines;
}

// A `pos` at the end of `s` gives 0, so callers may look past a sign, comma or point without
// checking first.
size_t countDigits(std::string_view s, size_t pos) {
  size_t n = 0;
  while (pos + n < s.size() && std::isdigit(static_cast<unsigned char>(s[pos + n]))) ++n;
  return n;
}

// Pads `text` to `width` columns on the side its alignment asks for.
void appendPadded(std::string& out, std::string_view text, int width, bool right) {
  // Without the clamp, a text wider than `width` would turn a negative difference into a huge
  // unsigned count.
  const size_t pad = static_cast<size_t>(std::max(0, width - DisplayWidth(text)));
  if (right) out.append(pad, ' ');
  out.append(text);
  if (!right) out.append(pad, ' ');
}

}  // namespace

// Reads the cell from left to right and accepts it if nothing is left over. For "-1,234.5", `pos`
// goes from 1 past the lead digit to 2, past the group to 6 and past the fraction to 8, the
// length.
bool IsTableNumber(const std::string& cell) {
  std::string_view s = cell;
  auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  size_t pos = (!s.empty() && s[0] == '-') ? 1 : 0;
  const size_t lead = countDigits(s, pos);
  if (lead == 0) return false;
  pos += lead;
  // Groups of thousands only after a lead of one to three digits: 1,234,567.
  if (lead <= 3) {
    while (pos + 4 <= s.size() && s[pos] == ',' && countDigits(s, pos + 1) == 3) pos += 4;
  }
  if (pos < s.size() && s[pos] == '.') {
    const size_t fraction = countDigits(s, pos + 1);
    if (fraction == 0) return false;
    pos += 1 + fraction;
  }
  return pos == s.size();
}

Table::Table(std::ostream& out, std::vector<std::string> headers)
    : out_(out), headers_(std::move(headers)) {}

void Table::Append(std::vector<std::string> row) {
  // Gives each stored row exactly one cell per header, which lets Render use row[c] without a
  // bounds check.
  row.resize(headers_.size());
  rows_.push_back(std::move(row));
}

void Table::Render() {
  const size_t columns = headers_.size();
  std::vector<int> widths(columns, 0);
  auto widen = [&](size_t col, std::string_view cell) {
    for (std::string_view line : splitLines(cell)) {
      widths[col] = std::max(widths[col], DisplayWidth(line));
    }
  };
  for (size_t c = 0; c < columns; ++c) widen(c, headers_[c]);
  for (const auto& row : rows_) {
    for (size_t c = 0; c < columns; ++c) widen(c, row[c]);
  }

  std::string text;
  auto appendLine = [&](const std::vector<std::vector<std::string_view>>& cells, size_t line,
                        const std::vector<bool>& right) {
    text += "  ";
    for (size_t c = 0; c < columns; ++c) {
      if (c > 0) text += "  ";
      // A cell with fewer lines than the tallest in its row is filled with blanks, so the columns
      // after it stay in place.
      std::string_view part = line < cells[c].size() ? cells[c][line] : std::string_view();
      appendPadded(text, part, widths[c], right[c]);
    }
    text += "  \n";
  };

  std::vector<std::vector<std::string_view>> cells(columns);
  for (size_t c = 0; c < columns; ++c) cells[c] = splitLines(headers_[c]);
  size_t height = 1;
  for (const auto& lines : cells) height = std::max(height, lines.size());
  const std::vector<bool> headerAlignment(columns, false);
  for (size_t line = 0; line < height; ++line) appendLine(cells, line, headerAlignment);

  // Widths 3, 5 and 4 give 1 + 6 + 8 + 7 = 22 dashes. With n columns the rule is n - 1 longer than
  // a text line.
  size_t rule = 1;
  for (int w : widths) rule += static_cast<size_t>(w) + 3;
  text.append(rule, '-');
  text += '\n';

  std::vector<bool> right(columns);
  for (const auto& row : rows_) {
    height = 1;
    for (size_t c = 0; c < columns; ++c) {
      cells[c] = splitLines(row[c]);
      height = std::max(height, cells[c].size());
      // Judged on the whole cell, so all its lines share one side: "1\n2" is no number and goes
      // left.
      right[c] = IsTableNumber(row[c]);
    }
    for (size_t line = 0; line < height; ++line) appendLine(cells, line, right);
  }
  // Not flushed here: the command's end pushes standard output out and reports a failure.
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
}

Table NewTable(std::ostream& out, std::vector<std::string> headers) {
  return Table(out, std::move(headers));
}

}  // namespace pelko
