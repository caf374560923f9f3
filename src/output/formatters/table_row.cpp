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
    auto c = static_cast<unsigned char>(s[end]);
    size_t next = end;
    bool isSpace = false;
    if (c < 0x80) {  // most text is ASCII
      isSpace = c == ' ' || (c >= '\t' && c <= '\r');
      ++next;
    } else {
      isSpace = IsUnicodeSpace(NextCodePoint(s, next));
    }
    if (isSpace != space) break;
    end = next;
  }
  return end - pos;
}

// Wraps one paragraph (no line feed inside) onto `lines`. Each line is a run of `text`: only
// the white space at breaks (and at the end, when it does not fit) is left out.
void wrapParagraph(std::string_view text, int width, std::vector<std::string_view>& lines) {
  size_t lineStart = 0;
  size_t lineEnd = 0;
  int lineWidth = 0;
  bool lineHasWord = false;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t spaceStart = pos;
    pos += runLength(text, pos, true);
    const size_t wordStart = pos;
    pos += runLength(text, pos, false);
    const int spaceWidth = DisplayWidth(text.substr(spaceStart, wordStart - spaceStart));
    if (wordStart == pos) {  // white space at the end
      if (lineWidth + spaceWidth <= width) lineEnd = pos;
      break;
    }
    const int wordWidth = DisplayWidth(text.substr(wordStart, pos - wordStart));
    if (lineHasWord && lineWidth + spaceWidth + wordWidth > width) {
      lines.push_back(text.substr(lineStart, lineEnd - lineStart));
      lineHasWord = false;
    }
    if (!lineHasWord) {
      // A new line. White space before it is dropped, except at the start of the paragraph
      // when the first word still fits behind it.
      if (spaceStart == 0 && spaceWidth + wordWidth <= width) {
        lineStart = spaceStart;
        lineWidth = spaceWidth + wordWidth;
      } else {
        lineStart = wordStart;
        lineWidth = wordWidth;
      }
    } else {
      lineWidth += spaceWidth + wordWidth;
    }
    lineEnd = pos;
    lineHasWord = true;
  }
  lines.push_back(text.substr(lineStart, lineEnd - lineStart));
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

std::vector<std::string_view> WrapWords(std::string_view text, int width) {
  std::vector<std::string_view> lines;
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
  std::vector<std::vector<std::string_view>> cellLines(cells.size());
  size_t height = 1;
  for (size_t i = 0; i < cells.size(); ++i) {
    const TableCell& cell = cells[i];
    // A line feed always breaks the line, also in a short text: left in, it would tear the row.
    if (cell.wrap && (cell.text.size() > static_cast<size_t>(cell.width) ||
                      cell.text.find('\n') != std::string_view::npos)) {
      cellLines[i] = WrapWords(cell.text, cell.width);
    } else {
      cellLines[i] = {cell.text};
    }
    height = std::max(height, cellLines[i].size());
  }
  std::string row;
  for (size_t line = 0; line < height; ++line) {
    if (line > 0) row += '\n';
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) row += ' ';
      const auto& lines = cellLines[i];
      if (line < lines.size()) {
        AppendFitToWidth(row, lines[line], cells[i].width);
      } else {
        row.append(static_cast<size_t>(cells[i].width), ' ');
      }
    }
  }
  std::string_view trimmed = trimSpace(row);
  std::string out;
  out.reserve(trimmed.size() + 1);
  out += trimmed;
  out += '\n';
  return out;
}

}  // namespace pelko
