/*
 * Checks measuring, white space and fitting, mostly with tables of named cases, where SCOPED_TRACE
 * puts the row's name into a failure message. The plain tests rely on ambiguous characters being
 * narrow, which is the default. Tests that change that process-wide setting use a fixture that
 * restores it. The tests of fitting by width from tables also measure each result again, tying the
 * two operations together.
 */
#include "base/text_width.h"

#include <gtest/gtest.h>

namespace pelko {
namespace {

TEST(TextWidth, DisplayWidthOfKindsOfText) {
  struct Case {
    const char* name;
    std::string text;
    int width;
  };
  const Case cases[] = {
      {"ascii", "Invoice", 7},
      {"empty", "", 0},
      {"cjk wide", "中文字", 6},
      {"full-width latin", "\uFF21\uFF22", 4},
      {"ideographic space", "\u3000", 2},
      {"emoji", "\U0001F600", 2},
      {"combining acute", "e\u0301", 1},
      {"zero-width joiner and space", "a\u200D\u200Bb", 2},
      {"soft hyphen is a format character", "a\u00ADb", 2},
      {"unassigned", "a\u0378", 1},
      {"controls", "a\tb\x01", 2},
      {"colour codes removed", "\x1b[1;31mred\x1b[0m", 3},
      {"osc title removed", "\x1b]0;title\ax", 1},
      {"charset escape removed", "\x1b(Bx", 1},
      {"invalid byte counts one",
       "a\xff"
       "b",
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DisplayWidth(c.text), c.width);
  }
}

TEST(TextWidth, UnicodeSpace) {
  for (char32_t c : {U' ', U'\t', U'\n', U'\v', U'\f', U'\r', U'\u0085', U'\u00A0', U'\u2003',
                     U'\u2028', U'\u2029', U'\u3000'}) {
    // The cast prints the code point as a number; C++20 deletes the stream operator for char32_t.
    EXPECT_TRUE(IsUnicodeSpace(c)) << static_cast<uint32_t>(c);
  }
  // U+200B is a zero-width space by name but a format character by category, so it must not count
  // as white space.
  for (char32_t c : {U'a', U'\u200B', U'\u00AD', U'\x01', U'中'}) {
    EXPECT_FALSE(IsUnicodeSpace(c)) << static_cast<uint32_t>(c);
  }
}

TEST(TextWidth, FitToCharsCountsCharactersNotBytes) {
  struct Case {
    const char* name;
    std::string text;
    size_t chars;
    std::string want;
  };
  // Each é takes two bytes, so a cut after five bytes would split the third one. "中文" gets two
  // spaces because it is two characters, although it already fills four columns.
  const Case cases[] = {
      {"padded", "abc", 5, "abc  "},
      {"exact", "abcde", 5, "abcde"},
      {"cut without ellipsis", "abcdefg", 5, "abcde"},
      {"multi-byte cut after five characters", "ééééééé", 5, "ééééé"},
      {"multi-byte padded by characters", "中文", 4, "中文  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FitToChars(c.text, c.chars), c.want);
  }
}

TEST(TextWidth, FitToWidthPadsOrCutsByColumns) {
  struct Case {
    const char* name;
    std::string text;
    int width;
    std::string want;
  };
  // In "a中文字中" at width 7 the budget is 4: a and 中 use 3, 文 would make 5, so the dots and one pad
  // follow. In the row of combining marks at width 4 the budget is 1, and the first accent still
  // fits because it adds nothing.
  const Case cases[] = {
      {"padded", "ab", 5, "ab   "},
      {"exact", "abcde", 5, "abcde"},
      {"ascii cut", "abcdefgh", 6, "abc..."},
      {"wide characters cut at a whole character", "中文字中文", 8, "中文... "},
      {"wide character that does not fit leaves a pad", "a中文字中", 7, "a中... "},
      {"emoji cut", "\U0001F600\U0001F600\U0001F600\U0001F600", 7, "\U0001F600\U0001F600..."},
      {"combining marks stay with their letter", "e\u0301e\u0301e\u0301e\u0301e\u0301", 4,
       "e\u0301..."},
      {"combining text fits by columns although longer in bytes", "e\u0301e\u0301", 3,
       "e\u0301e\u0301 "},
      {"wide text padded by columns", "中", 4, "中  "},
      {"escape sequences count nothing", "\x1b[31mabc\x1b[0m", 4, "\x1b[31mabc\x1b[0m "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string got = FitToWidth(c.text, c.width);
    EXPECT_EQ(got, c.want);
    // This checks the table as well: a miscounted space in `want` fails here even if the code
    // produced the same string.
    EXPECT_EQ(DisplayWidth(got), c.width);
  }
}

// Puts the setting back whatever a test asks for, so that tests after it see the default.
class AmbiguousWidthTest : public ::testing::Test {
 protected:
  // googletest builds a new fixture for each test and destroys it afterwards, even when a fatal
  // assertion ended the test early.
  ~AmbiguousWidthTest() override { SetAmbiguousCharsWide(false); }
};

TEST_F(AmbiguousWidthTest, AmbiguousCharactersTakeTwoColumnsOnlyWhenSetWide) {
  struct Case {
    const char* name;
    std::string text;
    int narrow;
    int wide;
  };
  const Case cases[] = {
      {"inverted exclamation mark", "\u00A1", 1, 2},
      {"e acute", "\u00E9", 1, 2},
      {"greek alpha", "\u03B1", 1, 2},
      {"ellipsis", "\u2026", 1, 2},
      {"circled digit one", "\u2460", 1, 2},
      {"private use", "\uE000", 1, 2},
      {"last plane's private use", "\U0010FFFD", 1, 2},
      {"c cedilla is not ambiguous", "\u00E7", 1, 1},
      {"ascii", "abc", 3, 3},
      {"cjk wide", "中文", 4, 4},
      {"emoji", "\U0001F600", 2, 2},
      {"combining acute, ambiguous but a mark", "e\u0301", 1, 1},
      {"variation selector, ambiguous but a mark", "\u2026\uFE0F", 1, 2},
      {"soft hyphen, ambiguous but a format character", "a\u00ADb", 2, 2},
      {"controls", "a\tb\x01", 2, 2},
      {"escape sequences still count nothing", "\x1b[1;31m\u00E9t\u00E9\x1b[0m", 3, 5},
      {"invalid byte counts one", "\xff", 1, 1},
      {"truncated sequence counts one a byte", "\xce", 1, 1},
      {"replacement character itself is ambiguous", "\uFFFD", 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set on every pass, because the row before left the setting wide.
    SetAmbiguousCharsWide(false);
    EXPECT_EQ(DisplayWidth(c.text), c.narrow);
    SetAmbiguousCharsWide(true);
    EXPECT_EQ(DisplayWidth(c.text), c.wide);
  }
}

TEST_F(AmbiguousWidthTest, FitToWidthCutsAmbiguousCharactersByTheirColumns) {
  struct Case {
    const char* name;
    bool wide;
    std::string text;
    int width;
    std::string want;
  };
  // At width 5 the cut budget is 2. Wide α fills it exactly; after a leading a it would reach 3,
  // so a pad takes the free column. Four invalid bytes fit width 4 uncut only because each counts
  // one even when ambiguous characters are wide.
  const Case cases[] = {
      {"narrow: four letters fit five columns", false, "αβγδ", 5, "αβγδ "},
      {"wide: one letter before the ellipsis", true, "αβγδ", 5, "α..."},
      {"wide: a letter that does not fit leaves a pad", true, "aαβγδ", 5, "a... "},
      {"wide: padded by columns", true, "é", 4, "é  "},
      {"wide: an invalid byte still one column", true, "\xff\xff\xff\xff", 4, "\xff\xff\xff\xff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetAmbiguousCharsWide(c.wide);
    std::string got = FitToWidth(c.text, c.width);
    EXPECT_EQ(got, c.want);
    // The result is measured under the same setting it was fitted with; under the other one, the
    // Greek rows would give a different width.
    EXPECT_EQ(DisplayWidth(got), c.width);
  }
}

// Both widths are under forty, so both cut: 35 - 3 leaves 32 letters and 31 - 3 leaves 28.
TEST(TextWidth, FortyCharacterTextInThirtyFiveColumns) {
  std::string forty(40, 'x');
  EXPECT_EQ(FitToWidth(forty, 35), std::string(32, 'x') + "...");
  EXPECT_EQ(FitToWidth(forty, 31), std::string(28, 'x') + "...");
}

}  // namespace
}  // namespace pelko
