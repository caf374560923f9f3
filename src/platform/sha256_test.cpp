/*
 * Compares digests with fixed expected values, for input given whole and in pieces, and checks
 * that one object can be used again after a digest or a Reset.
 */
#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace pelko {
namespace {

TEST(Sha256, AvailableOnEveryPlatform) { EXPECT_TRUE(Sha256::Available()); }

TEST(Sha256, KnownDigestsWholeAndInPieces) {
  struct Case {
    std::string name;
    std::string input;
    std::string digest;
  };
  // The 56-byte input needs a second block: with the padding byte and the 8-byte length it comes
  // to 65 bytes, one more than a 64-byte block holds.
  const Case cases[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"a million a", std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sha256 whole;
    whole.Update(c.input);
    EXPECT_EQ(whole.HexDigest(), c.digest);
    Sha256 pieces;
    // Seven does not divide 64, so in the long input pieces straddle block boundaries. The empty
    // input gets no Update at all.
    for (size_t i = 0; i < c.input.size(); i += 7) pieces.Update(c.input.substr(i, 7));
    EXPECT_EQ(pieces.HexDigest(), c.digest);
  }
}

TEST(Sha256, StartsOverAfterDigestAndReset) {
  Sha256 hash;
  hash.Update("xyz");
  (void)hash.HexDigest();
  hash.Update("abc");
  EXPECT_EQ(hash.HexDigest(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Discarded before any digest is taken, so only "abc" may count.
  hash.Update("xyz");
  hash.Reset();
  hash.Update("abc");
  EXPECT_EQ(hash.HexDigest(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace pelko
