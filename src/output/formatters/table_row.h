#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelko {

// One cell of a text-table row: its text, its width in terminal columns, and whether a text
// longer (in bytes) than the width, or holding a line feed, is word-wrapped rather than cut.
struct TableCell {
  std::string_view text;
  int width;
  bool wrap;
};

// The row as text: as many lines as its tallest cell, each cell exactly its width wide (padded,
// or cut with "..."), cells joined by one space, white space trimmed from the start and end of
// the whole row, and a line feed at the end. Widths are display widths.
std::string RenderTableRow(const std::vector<TableCell>& cells);

// `text` broken into lines of at most `width` columns: words (runs of non-white-space) stay
// whole and are placed greedily, the white space at a break is dropped, white space at the end
// survives only when it fits, a line feed always starts a new line, and a word wider than
// `width` sits alone on its own line. The lines are views into `text`.
std::vector<std::string_view> WrapWords(std::string_view text, int width);

}  // namespace pelko
