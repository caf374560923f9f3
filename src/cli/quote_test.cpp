/*
 * Runs a table of inputs through Quote and compares the whole quoted text.
 */
#include "cli/quote.h"

#include <gtest/gtest.h>

namespace pelko::cli {
namespace {

TEST(Quote, EscapesWhatWouldNotShow) {
  // The length 3 keeps the NUL that would end a C string; "\xff" and "a" are separate literals
  // because the hex escape would otherwise swallow the a.
  const struct Case {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"lst", "\"lst\""},
      {"", "\"\""},
      {"say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\""},
      {"a\tb\nc\r", "\"a\\tb\\nc\\r\""},
      {std::string("\0\x1b\x7f", 3), "\"\\x00\\x1b\\x7f\""},
      {"caf\u00e9 \u65e5\u672c", "\"caf\u00e9 \u65e5\u672c\""},
      {"\xff"
       "a",
       "\"\\xffa\""},
      {"\u2028\u00a0", "\"\\u2028\\u00a0\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quoted);
    EXPECT_EQ(Quote(c.text), c.quoted);
  }
}

}  // namespace
}  // namespace pelko::cli
