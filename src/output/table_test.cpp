/*
 * Compares whole rendered tables as strings, so column widths, trailing spaces and the length of
 * the rule are all checked together. A helper builds the table, appends the rows and returns the
 * stream's text; the number test is also checked on its own against a list of cells.
 */
#include "output/table.h"

#include <gtest/gtest.h>

#include <sstream>

namespace pelko {
namespace {

std::string render(std::vector<std::string> headers, std::vector<std::vector<std::string>> rows) {
  std::ostringstream out;
  Table table = NewTable(out, std::move(headers));
  for (auto& row : rows) table.Append(std::move(row));
  // EXPECT and not ASSERT, because a fatal assertion can be used only in a function that returns
  // void.
  EXPECT_EQ(out.str(), "") << "nothing is written before Render";
  table.Render();
  return out.str();
}

TEST(Table, ReadProfilesExample) {
  EXPECT_EQ(render({"Name", "Languages"}, {{"default", "en"}, {"multi", "en, de, fr"}}),
            "  Name     Languages   \n"
            "------------------------\n"
            "  default  en          \n"
            "  multi    en, de, fr  \n");
}

TEST(Table, HeadersOnlyAndEmptyCells) {
  // Without rows the headers alone set the widths: 2 and 4 give a rule of 1 + 5 + 7 = 13 dashes.
  EXPECT_EQ(render({"ID", "Size"}, {}),
            "  ID  Size  \n"
            "-------------\n");
  EXPECT_EQ(render({"Name", "Languages"}, {{"bare", ""}}),
            "  Name  Languages  \n"
            "--------------------\n"
            "  bare             \n");
}

TEST(Table, NumbersAreRightAlignedUnderLeftAlignedHeaders) {
  // The side is chosen per cell, not per column: in the first column "abc" stays left while "7"
  // moves right.
  EXPECT_EQ(render({"ID", "Size", "Type"}, {{"abc", "512", "pdf"}, {"7", "20480", "png"}}),
            "  ID   Size   Type  \n"
            "----------------------\n"
            "  abc    512  pdf   \n"
            "    7  20480  png   \n");
}

TEST(Table, RecognisesNumbers) {
  // Near misses stand beside valid forms: "1234,567" has four digits before its comma, "12,34" has
  // a short group, and "1." and ".5" each lack digits on one side of the point.
  const struct Case {
    const char* cell;
    bool number;
  } cases[] = {
      {"0", true},         {"512", true},        {"-7", true},       {"3.50", true},
      {"1,234", true},     {"12,345,678", true}, {"-1,234.5", true}, {" 42 ", true},
      {"123456789", true}, {"1234,567", false},  {"12,34", false},   {"1,2345", false},
      {"1.", false},       {".5", false},        {"-", false},       {"", false},
      {"1e5", false},      {"+1", false},        {"12a", false},     {"1 2", false},
      {"1.2.3", false},    {"abc", false},       {"1,234,", false},  {"--1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(IsTableNumber(c.cell), c.number);
  }
}

TEST(Table, MultiLineCellsSpanLinesAndCountTheirWidestLine) {
  // The first column is 6 wide, from "longer", and not 12 from the cell's full length.
  EXPECT_EQ(render({"A", "B"}, {{"one\nlonger\nx", "b"}, {"z", "w"}}),
            "  A       B  \n"
            "--------------\n"
            "  one     b  \n"
            "  longer     \n"
            "  x          \n"
            "  z       w  \n");
}

// The first column is 4 wide throughout. The coloured "red" holds 12 bytes but takes 3 columns, so
// it gets one space of padding.
TEST(Table, MeasuresDisplayColumnsNotBytes) {
  // Two wide characters take four columns; é is two bytes but one column; the colour sequence
  // takes none.
  EXPECT_EQ(render({"Name", "X"}, {{"\xE6\x97\xA5\xE6\x9C\xAC", "1"},
                                   {"caf\xC3\xA9", "2"},
                                   {"\x1B[31mred\x1B[0m", "3"}}),
            "  Name  X  \n"
            "------------\n"
            "  \xE6\x97\xA5\xE6\x9C\xAC  1  \n"
            "  caf\xC3\xA9  2  \n"
            "  \x1B[31mred\x1B[0m   3  \n");
}

TEST(Table, LongCellsAreNeverCut) {
  const std::string summary(60, 's');
  // The header is padded by 60 - 7 = 53 spaces, and the rule is 1 + (4 + 3) + (60 + 3) dashes.
  EXPECT_EQ(render({"Name", "Summary"}, {{"m", summary}}),
            "  Name  Summary" + std::string(53, ' ') + "  \n" + std::string(1 + 7 + 63, '-') +
                "\n  m     " + summary + "  \n");
}

}  // namespace
}  // namespace pelko
