#pragma once

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>

#include "answer.h"

namespace pelko::emulator {

// The client credentials the token endpoint accepts and the lifetime of the tokens it issues.
struct Credentials {
  std::string clientId = "test-id";
  std::string clientSecret = "test-secret";
  int tokenLifetimeSeconds = 3600;
};

// The token endpoint and the bearer-token check in front of every other service request: the
// credentials it takes and the tokens it has issued. Thread-safe.
class TokenApi {
 public:
  // `startup` are the credentials now and after a Reset.
  explicit TokenApi(Credentials startup);

  // Answers POST /oauth/token (a client-credentials form): a fresh random token, or 400/401.
  Answer Token(const httplib::Request& req);
  // Empty when the request carries a valid bearer token; else the 401 to send.
  std::optional<Answer> Authorize(const httplib::Request& req);

  // Control operations (see emulator/README.md).
  // Back to the start-up credentials, with no tokens issued and none rejected.
  void Reset();
  // Sets the members given: "client_id", "client_secret", "token_lifetime". Error text or "".
  std::string SetCredentials(const nlohmann::json& credentials);
  // {"reject": bool} makes every bearer token fail (or pass again); {"expire": true} ends every
  // token issued so far. Error text or "".
  std::string SetTokenPolicy(const nlohmann::json& policy);
  // Adds "tokens_issued", "client_id" and "token_lifetime" to the account's `state`.
  void AddState(nlohmann::ordered_json& state) const;

 private:
  using Clock = std::chrono::steady_clock;

  const Credentials startup_;
  mutable std::mutex mutex_;
  Credentials credentials_;
  bool rejectTokens_ = false;
  std::unordered_map<std::string, Clock::time_point> tokens_;  // token -> end of its life
};

}  // namespace pelko::emulator
