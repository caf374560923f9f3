/*
 * Table-driven checks of the two layout steps: WrapWords breaks a text into lines, and
 * RenderTableRow sets such lines side by side in padded columns. Each case names the rule it pins
 * down, and the expected strings spell out every space, since padding and trimming are what the
 * code can easily get wrong.
 */
#include "output/formatters/table_row.h"

#include <gtest/gtest.h>

namespace pelko {
namespace {

TEST(WrapWords, Cases) {
  using Lines = std::vector<std::string>;
  struct Case {
    const char* name;
    std::string text;
    int width;
    Lines want;
  };
  // Widths add up in columns. In the greedy case the first four words take 29 of 31, and a space
  // plus "Furniture" would make 39. Each wide word takes 4, so two and a space fill 9 exactly.
  // Trailing space is weighed as a whole: "ab" plus 2 fits in 5, "abcd" plus 2 does not.
  const Case cases[] = {
      {"fits", "a b", 5, {"a b"}},
      {"greedy",
       "Northwind Office Supplies and Furniture Ltd",
       31,
       {"Northwind Office Supplies and", "Furniture Ltd"}},
      {"space at the break is dropped", "aaa bbb", 3, {"aaa", "bbb"}},
      {"runs of spaces inside a line are kept", "a   b", 10, {"a   b"}},
      {"trailing space kept when it fits", "ab  ", 5, {"ab  "}},
      {"trailing space dropped when it does not fit", "abcd  ", 5, {"abcd"}},
      {"long word alone on its line",
       "ab " + std::string(8, 'x') + " cd",
       5,
       {"ab", std::string(8, 'x'), "cd"}},
      {"long first word", std::string(8, 'x') + " cd", 5, {std::string(8, 'x'), "cd"}},
      {"line feed starts a new line", "ab\ncd", 10, {"ab", "cd"}},
      {"empty line kept", "ab\n\ncd", 10, {"ab", "", "cd"}},
      {"line feed at the end", "ab\n", 10, {"ab", ""}},
      {"leading space that does not fit goes", " abcde", 5, {"abcde"}},
      {"leading space that fits stays", " ab", 5, {" ab"}},
      {"wide characters measured in columns", "中文 中文 中文", 9, {"中文 中文", "中文"}},
      {"other white space separates words", "ab\u3000cd\tef", 6, {"ab\u3000cd", "ef"}},
      {"no-break space separates words too", "abc\u00A0def", 4, {"abc", "def"}},
      {"empty", "", 5, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lines are views into c.text, which outlives them here; they are copied to strings for
    // the comparison.
    std::vector<std::string_view> got = WrapWords(c.text, c.width);
    EXPECT_EQ(Lines(got.begin(), got.end()), c.want);
  }
}

TEST(RenderTableRow, LinesOfCellsPaddedAndTrimmed) {
  struct Case {
    const char* name;
    std::vector<TableCell> cells;
    std::string want;
  };
  // Only the ends of the whole row are trimmed, so in the taller case the first line keeps the
  // padding after "c" while the second loses everything after "bb". "a b" is 3 bytes in a width of
  // 3 and so is not wrapped. "abcdefgh" gets its own line and is then cut to "abc..." to fit 6.
  const Case cases[] = {
      {"one line, trailing padding trimmed", {{"a", 3, false}, {"b", 3, false}}, "a   b\n"},
      {"taller cell adds lines, blank cells padded",
       {{"x", 2, false}, {"aa bb", 3, true}, {"c", 2, false}},
       "x  aa  c \n   bb\n"},
      {"padding of earlier lines stays", {{"x", 1, false}, {"ab cd", 3, true}}, "x ab \n  cd\n"},
      {"short text is not wrapped", {{"a b", 3, true}}, "a b\n"},
      {"leading white space of the row trimmed", {{" a", 3, false}, {"b", 1, false}}, "a  b\n"},
      {"long word cut after wrapping", {{"abcdefgh ij", 6, true}}, "abc...\nij\n"},
      {"no cells", {}, "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RenderTableRow(c.cells), c.want);
  }
}

}  // namespace
}  // namespace pelko
