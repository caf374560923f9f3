#include "output/formatters/table_row.h"

#include <algorithm>

#include "base/text_width.h"

namespace pelko {

namespace {

// The length of the run of white space (or of non-white-space when `space` is false) at `pos`,
// stopping before a line feed.
size_t runLength(std::string_view s, size_t pos, bool space) {
  size_t end = pos;
  while (end < s.size() && s[end] != '\n') {
    size_t next = end;
    if (IsUnicodeSpace(NextCodePoint(s, next)) != space) break;
    end = next;
  }
  return end - pos;
}

// Wraps one paragraph (no line feed inside) onto `lines`.
void wrapParagraph(std::string_view text, int width, std::vector<std::string>& lines) {
  std::string line;
  int lineWidth = 0;
  bool lineHasWord = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t spaceLen = runLength(text, pos, true);
    std::string_view space = text.substr(pos, spaceLen);
    pos += spaceLen;
    size_t wordLen = runLength(text, pos, false);
    std::string_view word = text.substr(pos, wordLen);
    pos += wordLen;
    const int spaceWidth = DisplayWidth(space);
    if (word.empty()) {  // white space at the end
      if (lineWidth + spaceWidth <= width) line += space;
      break;
    }
    const int wordWidth = DisplayWidth(word);
    if (lineWidth + spaceWidth + wordWidth <= width) {
      line += space;
      lineWidth += spaceWidth;
    } else if (lineHasWord) {
      lines.push_back(std::move(line));
      line.clear();
      lineWidth = 0;
    }
    line += word;
    lineWidth += wordWidth;
    lineHasWord = true;
  }
  lines.push_back(std::move(line));
}

std::string_view trimSpace(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    size_t next = start;
    if (!IsUnicodeSpace(NextCodePoint(s, next))) break;
    start = next;
  }
  size_t end = s.size();
  while (end > start) {
    // Step back over one UTF-8 sequence.
    size_t begin = end - 1;
    while (begin > start && (static_cast<unsigned char>(s[begin]) & 0xC0) == 0x80) --begin;
    size_t next = begin;
    if (!IsUnicodeSpace(NextCodePoint(s, next)) || next != end) break;
    end = begin;
  }
  return s.substr(start, end - start);
}

}  // namespace

std::vector<std::string> WrapWords(std::string_view text, int width) {
  std::vector<std::string> lines;
  size_t pos = 0;
  for (;;) {
    size_t feed = text.find('\n', pos);
    if (feed == std::string_view::npos) {
      wrapParagraph(text.substr(pos), width, lines);
      return lines;
    }
    wrapParagraph(text.substr(pos, feed - pos), width, lines);
    pos = feed + 1;
  }
}

std::string RenderTableRow(const std::vector<TableCell>& cells) {
  std::vector<std::vector<std::string>> cellLines;
  cellLines.reserve(cells.size());
  size_t height = 1;
  for (const TableCell& cell : cells) {
    // A line feed always breaks the line, also in a short text: left in, it would tear the row.
    if (cell.wrap && (cell.text.size() > static_cast<size_t>(cell.width) ||
                      cell.text.find('\n') != std::string_view::npos)) {
      cellLines.push_back(WrapWords(cell.text, cell.width));
    } else {
      cellLines.push_back({std::string(cell.text)});
    }
    height = std::max(height, cellLines.back().size());
  }
  std::string row;
  for (size_t line = 0; line < height; ++line) {
    if (line > 0) row += '\n';
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) row += ' ';
      const auto& lines = cellLines[i];
      if (line < lines.size()) {
        row += FitToWidth(lines[line], cells[i].width);
      } else {
        row.append(static_cast<size_t>(cells[i].width), ' ');
      }
    }
  }
  std::string out(trimSpace(row));
  out += '\n';
  return out;
}

}  // namespace pelko
