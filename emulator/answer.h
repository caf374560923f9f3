#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "stored_body.h"

namespace pelko::emulator {

// One HTTP answer, independent of the server library: the emulator's handlers return it and the
// server writes it. An empty body with an empty content type writes no body. A stored body, when
// given, is the body instead of `body`, streamed from disk.
struct Answer {
  int status = 200;
  std::string contentType;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::shared_ptr<const StoredBody> storedBody = nullptr;
};

inline Answer JsonAnswer(int status, const nlohmann::ordered_json& body) {
  return {status,
          "application/json",
          body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
          {}};
}

// The service's basic error body, {"message": ...}.
inline Answer MessageAnswer(int status, const std::string& message) {
  return JsonAnswer(status, {{"message", message}});
}

inline Answer EmptyAnswer(int status) { return {status, "", "", {}}; }

inline Answer MethodNotAllowed() { return MessageAnswer(405, "method not allowed"); }
inline Answer NoSuchEndpoint() { return MessageAnswer(404, "no such endpoint"); }

// A problem-details body (application/problem+json), for the refusals that carry one.
inline Answer ProblemAnswer(int status, const std::string& type, const std::string& title,
                            const std::string& detail, const std::string& instance,
                            nlohmann::ordered_json errors = nlohmann::ordered_json::array()) {
  Answer answer = JsonAnswer(status, {{"type", type},
                                      {"title", title},
                                      {"status", status},
                                      {"detail", detail},
                                      {"instance", instance},
                                      {"errors", std::move(errors)}});
  answer.contentType = "application/problem+json";
  return answer;
}

}  // namespace pelko::emulator
