/*
 * Treats a token as fresh while at least 60 seconds remain: 60 left passes, 59 fails, no token
 * fails.
 */
#include "auth/access_token.h"

namespace pelko {

bool tokenIsFresh(const AccessToken& token, std::chrono::steady_clock::time_point now) {
  return now + std::chrono::seconds(60) <= token.ExpiresAt;
}

bool tokenIsFresh(const std::optional<AccessToken>& token,
                  std::chrono::steady_clock::time_point now) {
  return token && tokenIsFresh(*token, now);
}

}  // namespace pelko
