#include "service_api.h"

#include <utility>
#include <vector>

#include "modules_catalog.h"
#include "named_resources.h"
#include "preload.h"
#include "resource_kinds.h"

namespace pelko::emulator {

ServiceApi::ServiceApi(Credentials startup, TrafficLog& traffic)
    : tokens_(std::move(startup)), account_(traffic), documents_(account_) {}

Answer ServiceApi::Handle(const httplib::Request& req, const PathRoute& route,
                          std::shared_ptr<const StoredBody> stored) {
  const std::vector<std::string>& s = route.segments;
  if (s.size() == 2 && s[0] == "oauth" && s[1] == "token") {
    return req.method == "POST" ? tokens_.Token(req) : MethodNotAllowed();
  }
  if (std::optional<Answer> refusal = tokens_.Authorize(req)) return *refusal;
  if (s[0] == "documents") return documents_.Handle(req, route, stored);
  if (s[0] == "classifiers") {
    if (s.size() == 3 && s[2] == "samples") {
      return AddTrainingSamples(req, route, account_.mutex, account_.classifiers);
    }
    return HandleNamedResources(req, route, account_.mutex, account_.classifiers);
  }
  if (s[0] == "extractors") {
    return HandleNamedResources(req, route, account_.mutex, account_.extractors);
  }
  if (s[0] == "read-profiles") {
    return HandleNamedResources(req, route, account_.mutex, account_.readProfiles);
  }
  if (s.size() == 1 && s[0] == "modules") {
    return req.method == "GET" ? JsonAnswer(200, ModulesJson()) : MethodNotAllowed();
  }
  return NoSuchEndpoint();
}

void ServiceApi::Reset(bool keepCredentials, bool empty) {
  if (!keepCredentials) tokens_.Reset();
  std::lock_guard lock(account_.mutex);
  account_.Reset(empty);
}

std::string ServiceApi::SetCredentials(const nlohmann::json& credentials) {
  return tokens_.SetCredentials(credentials);
}

std::string ServiceApi::SetTokenPolicy(const nlohmann::json& policy) {
  return tokens_.SetTokenPolicy(policy);
}

Answer ServiceApi::Preload(const nlohmann::json& preload) {
  return pelko::emulator::Preload(account_, preload);
}

nlohmann::ordered_json ServiceApi::StateJson() const {
  nlohmann::ordered_json state;
  {
    std::lock_guard lock(account_.mutex);
    state = account_.StateJson();
  }
  tokens_.AddState(state);
  return state;
}

}  // namespace pelko::emulator
