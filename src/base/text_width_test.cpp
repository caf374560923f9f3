/*
 * Checks widths, white space and fitting against tables of text chosen by Unicode category, along
 * with escape sequences and invalid bytes. Fitting is tested in two units, code points for
 * FitToChars and terminal columns for FitToWidth.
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
  // Controls count nothing, the tab included, so "a\tb\x01" measures 2. The invalid byte becomes
  // U+FFFD, one column wide; its literal is split because b would otherwise be read as part of the
  // hex escape.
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
    EXPECT_TRUE(IsUnicodeSpace(c)) << static_cast<uint32_t>(c);
  }
  // The zero-width space and the soft hyphen are format characters despite their names, and U+0001
  // lies outside the ASCII range from tab to carriage return.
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
  // "中文" gets two spaces to reach four characters, although it then fills six columns.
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
  // "中文字中文" is 10 columns wide. Fitting it into 8 leaves 5 beside the dots; two characters use 4,
  // a third would need 6, so one space ends the result.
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
    // Measuring the result again catches a wrong pad even if the expected text had the same
    // mistake.
    EXPECT_EQ(DisplayWidth(got), c.width);
  }
}

TEST(TextWidth, FortyCharacterTextInThirtyFiveColumns) {
  std::string forty(40, 'x');
  // The dots take three columns of the limit, leaving 32 and 28 for text.
  EXPECT_EQ(FitToWidth(forty, 35), std::string(32, 'x') + "...");
  EXPECT_EQ(FitToWidth(forty, 31), std::string(28, 'x') + "...");
}

}  // namespace
}  // namespace pelko
