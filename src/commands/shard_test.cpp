/*
 * Checks how shard values are parsed and how a list is divided. The parsing test runs a table of
 * accepted and refused texts; the sharing test compares exact shares, then joins nine of them and
 * expects the whole sorted list back.
 */
#include "commands/shard.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pelko {
namespace {

TEST(ParseShard, TakesKOverNWithKFromOneToN) {
  const struct Case {
    const char* text;
    bool ok;
    int k;
    int n;
  } cases[] = {
      {"1/1", true, 1, 1},       {"2/3", true, 2, 3},    {"3/3", true, 3, 3},
      {"10/128", true, 10, 128}, {"0/3", false, 0, 0},   {"4/3", false, 0, 0},
      {"1/0", false, 0, 0},      {"-1/3", false, 0, 0},  {"+1/3", false, 0, 0},
      {"1/+3", false, 0, 0},     {"1", false, 0, 0},     {"1/", false, 0, 0},
      {"/3", false, 0, 0},       {"1/3/3", false, 0, 0}, {" 1/3", false, 0, 0},
      {"1/3 ", false, 0, 0},     {"a/b", false, 0, 0},   {"1/99999999999", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<Shard> shard = ParseShard(c.text);
    // Asserted rather than expected, since the lines below read through the optional.
    ASSERT_EQ(shard.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(shard->k, c.k);
    EXPECT_EQ(shard->n, c.n);
  }
}

TEST(ShareOf, SharesOfTheSortedListCoverEveryEntryOnce) {
  const std::vector<std::string> inputs = {"d.pdf", "a.pdf", "sub/b.pdf", "c.pdf",
                                           "B.pdf", "e.pdf", "a.pdf"};
  // Sorted bytewise the list is B, a, a, c, d, e, sub/b, so share 1 of 3 takes places 0, 3 and 6.
  // The two equal names count as separate entries and land in shares 2 and 3.
  EXPECT_EQ(ShareOf(inputs, {1, 3}), (std::vector<std::string>{"B.pdf", "c.pdf", "sub/b.pdf"}));
  EXPECT_EQ(ShareOf(inputs, {2, 3}), (std::vector<std::string>{"a.pdf", "d.pdf"}));
  EXPECT_EQ(ShareOf(inputs, {3, 3}), (std::vector<std::string>{"a.pdf", "e.pdf"}));
  std::vector<std::string> whole = inputs;
  std::sort(whole.begin(), whole.end());
  EXPECT_EQ(ShareOf(inputs, {1, 1}), whole);
  // More shards than inputs: the last ones are empty.
  std::vector<std::string> all;
  // Seven inputs over nine shares give one each to shares 1 to 7; joined in order of k they
  // rebuild the sorted list.
  for (int k = 1; k <= 9; ++k) {
    auto share = ShareOf(inputs, {k, 9});
    EXPECT_EQ(share.size(), k <= 7 ? 1u : 0u);
    all.insert(all.end(), share.begin(), share.end());
  }
  EXPECT_EQ(all, whole);
}

}  // namespace
}  // namespace pelko
