/*
 * Runs ExpandPattern over a table of patterns under a controlled environment, comparing whole
 * element lists, so a stray empty or "." element fails as surely as a wrong value.
 */
#include "files/glob_expansion.h"

#include <gtest/gtest.h>

#include "testing/scoped_environment.h"

namespace pelko {
namespace {

using Elements = std::vector<std::string>;

TEST(GlobExpansion, ExpandsHomeAndVariablesAndCleansTheElements) {
  // PELKO_EXPAND_NONE is listed without a value, for the case that needs it unset. The quoted
  // value is absolute, so its slash must survive the trimming and make the result absolute.
  ScopedEnvironment env({"HOME", "PELKO_EXPAND_DIR", "PELKO_EXPAND_QUOTED", "PELKO_EXPAND_NONE"},
                        {{"HOME", "/home/u"},
                         {"PELKO_EXPAND_DIR", "in/box"},
                         {"PELKO_EXPAND_QUOTED", "(\"/abs/q\")"}});
  const struct Case {
    const char* pattern;
    Elements want;
  } cases[] = {
      {"a//./b\\c/*.pdf", {"a", "b", "c", "*.pdf"}},
      {"/x/*.txt", {"", "x", "*.txt"}},
      {"\\x\\*", {"", "x", "*"}},
      {"~/*.pdf", {"", "home", "u", "*.pdf"}},
      {"sub/~/*", {"sub", "~", "*"}},  // "~" only as the first element
      {"$PELKO_EXPAND_DIR/*", {"in", "box", "*"}},
      {"$(PELKO_EXPAND_DIR)/*", {"in", "box", "*"}},
      {"$(PELKO_EXPAND_QUOTED)/*", {"", "abs", "q", "*"}},
      {"$PELKO_EXPAND_NONE/*", {"*"}},  // unset: the element goes
      {"$P/*", {"$P", "*"}},            // one letter is no variable name
      {"$(PELKO_EXPAND_DIR/*", {"$(PELKO_EXPAND_DIR", "*"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(ExpandPattern(c.pattern), c.want);
  }
}

}  // namespace
}  // namespace pelko
