/*
 * Compares the monotonic clock plus 60 seconds with a token's expiry; exactly 60 seconds left is
 * still fresh.
 */
#include "auth/access_token.h"

namespace pelko {

bool tokenIsFresh(const AccessToken& token) {
  return std::chrono::steady_clock::now() + std::chrono::seconds(60) <= token.ExpiresAt;
}

bool tokenIsFresh(const std::optional<AccessToken>& token) { return token && tokenIsFresh(*token); }

}  // namespace pelko
