#include "base/ambiguous_width.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace pelko {
namespace {

// Both ends of the table, the ends of a range within Latin-1 and their neighbours, which a search
// that is off by one gets wrong.
TEST(AmbiguousWidth, RangesEndWhereTheUnicodeDataSays) {
  struct Case {
    char32_t c;
    bool ambiguous;
  };
  const Case cases[] = {
      {U'\0', false},
      {U'a', false},
      {U'\u00A0', false},
      {U'\u00A1', true},
      {U'\u00A2', false},
      {U'\u00E7', false},
      {U'\u00E8', true},
      {U'\u00E9', true},
      {U'\u00EA', true},
      {U'\u00EB', false},
      {U'\u03B1', true},
      {U'\u2026', true},
      {U'\u2460', true},
      {U'\u249B', true},
      {U'\u249C', true},
      {U'\u24EA', false},
      {U'\u4E2D', false},
      {U'\uFFFD', true},
      {U'\U0001F600', false},
      {U'\U00100000', true},
      {U'\U0010FFFD', true},
      {U'\U0010FFFE', false},
      {char32_t{0x110000}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAmbiguousWidth(c.c), c.ambiguous) << std::hex << static_cast<uint32_t>(c.c);
  }
}

}  // namespace
}  // namespace pelko
