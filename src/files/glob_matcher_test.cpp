#include "files/glob_matcher.h"

#include <gtest/gtest.h>

namespace pelko {
namespace {

bool matches(std::string_view pattern, std::string_view name) {
  PatternElement element = CompileElement(pattern, true);
  std::u32string folded(name.size(), U'\0');
  folded.resize(DecodeFolded(name, folded.data()));
  return element.Matches(folded);
}

TEST(GlobMatcher, MatchesNamesRegardlessOfCase) {
  const struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.pdf", "A.PDF", true},
      {"*.pdf", "a.pdfx", false},
      {"a*a", "a", false},  // prefix and suffix may not overlap
      {"a*a", "aa", true},
      {"*b*c*", "xcxbxcx", true},
      {"*c*b*", "xbxcx", false},  // middle pieces in order
      {"x", "X", true},
      {"\xC3\xBC*",
       "\xC3\x9C"
       "ber",
       true},                          // ü and Ü
      {"*k", "\xE2\x84\xAA", true},    // the Kelvin sign folds to k
      {"\xCF\x82", "\xCE\xA3", true},  // final sigma and capital sigma
      {"*\xFF", "a\xFF", true},        // an invalid byte matches itself
      {"*\xFF", "a\xC3\xBF", false},   // and not the character it looks like
      {"**", "anything", true},        // a last "**" is a name pattern
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
    EXPECT_EQ(matches(c.pattern, c.name), c.match);
  }
}

TEST(GlobMatcher, RunsOfDirectoriesMayBeEmpty) {
  std::vector<PatternElement> elements = {CompileElement("**", false), CompileElement("a", false),
                                          CompileElement("**", false), CompileElement("*", true)};
  EXPECT_TRUE(elements[0].anyDirectories);
  EXPECT_FALSE(elements[1].anyDirectories);
  MatchStates states{0, 2};
  CloseOver(states, elements);
  EXPECT_EQ(states, (MatchStates{0, 1, 2, 3}));
}

}  // namespace
}  // namespace pelko
