#include "auth/access_token.h"

namespace pelko {

bool tokenIsFresh(const std::optional<AccessToken>& token) {
  if (!token) return false;
  return std::chrono::steady_clock::now() + std::chrono::seconds(60) <= token->ExpiresAt;
}

}  // namespace pelko
