#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error.h"
#include "net/http.h"

namespace pelko {

// The basic error body {"message": ...}. Its error text is Message.
struct basicErrorResponse {
  std::string Message;
  // The status of the response that carried it.
  int HttpStatus = 0;
};

// An error status whose body is neither of the two error bodies.
struct unexpectedStatusResponse {
  int HttpStatus = 0;
};

// The problem-details error body. Returned as the error value itself (Error::Typed), so callers
// recognise it with `err.As<DetailedErrorResponse>()` and read its fields. Its error text is
// Detail when not empty, otherwise Title (which may be empty).
struct DetailedErrorResponse {
  // Further error entries, each a JSON object.
  std::vector<nlohmann::json> Errors;
  std::string Type;
  std::string Title;
  int64_t Status = 0;
  std::string Instance;
  std::string Detail;
  // The status of the response that carried it (Status is the body's own member).
  int HttpStatus = 0;

  std::string Text() const { return Detail.empty() ? Title : Detail; }
};

// The HTTP status of an error made by ErrorChecker, so callers can tell "not found" from other
// failures; 0 for any other error (a transport or retry error, a cancellation) and for none.
int HttpStatusOf(const Error& err);

// Turns a response into no error or the service's error. Abstract so the token retriever and
// the response-checking layer can be tested with a fake; the real one is ErrorChecker.
class ResponseChecker {
 public:
  ResponseChecker() = default;
  ResponseChecker(const ResponseChecker&) = delete;
  ResponseChecker& operator=(const ResponseChecker&) = delete;
  virtual ~ResponseChecker() = default;

  virtual Error CheckForErrors(Response& resp) const = 0;
};

// The program's checker. Stateless; one value serves all threads.
//
// A status below 300 is success, and its body is left unread for the caller (a result may be too
// large for memory). Otherwise the body is read whole first; when that fails the result is
// "Unable to read from HTTP response body" and the cause, and the body is left as it was;
// else the body received is closed and replaced by a reader over the bytes read. Then a JSON object
// with a non-empty "message" text gives that message (basicErrorResponse); a problem-details object
// with a non-zero integer "status" gives a DetailedErrorResponse; anything else "Received
// unexpected response with HTTP code %d". Keys match exactly first, then ignoring case; a member of
// the wrong type fails that decoding step.
class ErrorChecker : public ResponseChecker {
 public:
  Error CheckForErrors(Response& resp) const override;
};

}  // namespace pelko
