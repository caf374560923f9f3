/*
 * Issues random bearer tokens for a client-credentials form and checks them on later requests.
 * Token stores each token with its expiry time, and Authorize looks it up and compares that time
 * with the steady clock. The control methods change the accepted credentials, the reject flag and
 * the token map that these two read, so one mutex guards them all.
 */
#include "token_api.h"

#include <map>
#include <utility>

#include "path_route.h"
#include "random_id.h"

namespace pelko::emulator {

TokenApi::TokenApi(Credentials startup) : startup_(std::move(startup)), credentials_(startup_) {}

Answer TokenApi::Token(const httplib::Request& req) {
  std::map<std::string, std::string> form = ParseForm(req.body);
  // operator[] yields an empty string for a missing field, so a form without grant_type gets this
  // 400 too.
  if (form["grant_type"] != "client_credentials") {
    return MessageAnswer(400, "unsupported grant_type; use client_credentials");
  }
  std::string token = RandomHex(24);
  int lifetime;
  {
    std::lock_guard lock(mutex_);
    if (form["client_id"] != credentials_.clientId ||
        form["client_secret"] != credentials_.clientSecret) {
      return MessageAnswer(401, "Invalid client credentials");
    }
    // Copied under the lock so that expires_in matches the stored expiry even if SetCredentials
    // runs before the answer is built.
    lifetime = credentials_.tokenLifetimeSeconds;
    tokens_[token] = Clock::now() + std::chrono::seconds(lifetime);
  }
  return JsonAnswer(200, {{"access_token", token},
                          {"token_type", "Bearer"},
                          {"expires_in", lifetime},
                          {"scope", "documents"}});
}

std::optional<Answer> TokenApi::Authorize(const httplib::Request& req) {
  std::string header = req.get_header_value("Authorization");
  static const std::string kBearer = "Bearer ";
  if (header.rfind(kBearer, 0) != 0 || header.size() == kBearer.size()) {
    return MessageAnswer(401, "Missing bearer token");
  }
  std::lock_guard lock(mutex_);
  auto token = tokens_.find(header.substr(kBearer.size()));
  // An expiry equal to the current time already fails, so a token issued with lifetime 0 is never
  // accepted.
  if (rejectTokens_ || token == tokens_.end() || token->second <= Clock::now()) {
    return MessageAnswer(401, "Invalid or expired token");
  }
  return std::nullopt;
}

void TokenApi::Reset() {
  std::lock_guard lock(mutex_);
  credentials_ = startup_;
  tokens_.clear();
  rejectTokens_ = false;
}

std::string TokenApi::SetCredentials(const nlohmann::json& credentials) {
  if (!credentials.is_object()) return "credentials must be a JSON object";
  std::lock_guard lock(mutex_);
  // Edits go to a copy, so a bad later member leaves the credentials unchanged; tokens already
  // issued keep their expiry.
  Credentials next = credentials_;
  for (auto [key, target] :
       {std::pair{"client_id", &next.clientId}, std::pair{"client_secret", &next.clientSecret}}) {
    if (!credentials.contains(key)) continue;
    if (!credentials[key].is_string()) return std::string(key) + " must be a text";
    *target = credentials[key].get<std::string>();
  }
  if (credentials.contains("token_lifetime")) {
    if (!credentials["token_lifetime"].is_number_integer())
      return "token_lifetime must be an integer";
    next.tokenLifetimeSeconds = credentials["token_lifetime"];
  }
  credentials_ = next;
  return "";
}

std::string TokenApi::SetTokenPolicy(const nlohmann::json& policy) {
  if (!policy.is_object()) return "the token policy must be a JSON object";
  std::lock_guard lock(mutex_);
  if (policy.contains("reject")) {
    if (!policy["reject"].is_boolean()) return "reject must be true or false";
    rejectTokens_ = policy["reject"];
  }
  if (policy.value("expire", false)) tokens_.clear();
  return "";
}

void TokenApi::AddState(nlohmann::ordered_json& state) const {
  std::lock_guard lock(mutex_);
  // Expired tokens still count, since only Reset and the expire policy remove entries.
  state["tokens_issued"] = tokens_.size();
  state["client_id"] = credentials_.clientId;
  state["token_lifetime"] = credentials_.tokenLifetimeSeconds;
}

}  // namespace pelko::emulator
