#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/context.h"
#include "base/result.h"

namespace pelko {

// A bearer token and when it stops being valid (computed locally at receipt, on the monotonic
// clock). Held in memory only.
struct AccessToken {
  std::string TokenString;
  std::chrono::steady_clock::time_point ExpiresAt;
};

// False for no token; otherwise true while at least 60 seconds of the token's life are left at
// `now`.
bool tokenIsFresh(const std::optional<AccessToken>& token,
                  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
bool tokenIsFresh(const AccessToken& token,
                  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// A source of access tokens. Abstract so the authorising layer and login can take the cache or
// a fake; the real ones are HttpTokenRetriever and TokenCache. Implementations are thread-safe.
// `ctx` bounds the caller's wait: once it is cancelled the call returns its error (how soon, and
// whether a request under way goes on for others, each implementation says).
class TokenRetriever {
 public:
  TokenRetriever() = default;
  TokenRetriever(const TokenRetriever&) = delete;
  TokenRetriever& operator=(const TokenRetriever&) = delete;
  virtual ~TokenRetriever() = default;

  virtual Result<AccessToken> RetrieveToken(const Context& ctx, const std::string& clientId,
                                            const std::string& clientSecret) = 0;
};

}  // namespace pelko
