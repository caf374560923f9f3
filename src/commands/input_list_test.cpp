/*
 * Runs SplitInputList over a table of texts, each with its separator mode and the names wanted;
 * the trace names the row that fails.
 */
#include "commands/input_list.h"

#include <gtest/gtest.h>

namespace pelko {
namespace {

using Names = std::vector<std::string>;

TEST(SplitInputList, SplitsLinesOrNulTerminatedNames) {
  const struct Case {
    const char* name;
    // A std::string and not a C string, because the NUL-separated row holds zero bytes and gives
    // its length, 8, to keep them.
    std::string text;
    bool nullSeparated;
    Names want;
  } cases[] = {
      {"lines", "a.pdf\nb.pdf\n", false, {"a.pdf", "b.pdf"}},
      {"no final line feed", "a.pdf\nb.pdf", false, {"a.pdf", "b.pdf"}},
      {"CR LF and empty lines", "\r\na.pdf\r\n\n\nb c.pdf\r\n", false, {"a.pdf", "b c.pdf"}},
      {"only the last carriage return goes", "a\r\r\n", false, {"a\r"}},
      {"patterns stay as they are", "*.pdf\n~/x\n", false, {"*.pdf", "~/x"}},
      {"NUL-separated", std::string("a\nb\0c\r\0\0", 8), true, {"a\nb", "c\r"}},
      {"empty", "", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitInputList(c.text, c.nullSeparated), c.want);
  }
}

}  // namespace
}  // namespace pelko
