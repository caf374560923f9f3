#pragma once

#include <memory>
#include <string>

#include "client/response_checking_doer.h"
#include "net/error_checker.h"
#include "net/http.h"

namespace pelko::fuzz {

// Answers every request with the same status and body, as the service would over the wire:
// a fresh reader over shared bytes each time. Lets a target drive a resource client's real
// operation, so the bytes reach the decoder through the same code as a service answer.
class AnsweringDoer : public HttpDoer {
 public:
  AnsweringDoer(int status, std::string body)
      : status_(status), body_(std::make_shared<const std::string>(std::move(body))) {}

  Result<Response> Do(Request&) override {
    Response r;
    r.statusCode = status_;
    r.body = std::make_shared<BytesReader>(body_);
    return r;
  }

 private:
  const int status_;
  const std::shared_ptr<const std::string> body_;
};

// The top of the sender stack as the resource clients see it: the response check over an
// answer of `status` with `body`.
inline std::shared_ptr<HttpDoer> CheckedAnswer(int status, std::string body) {
  return std::make_shared<ResponseCheckingDoer>(
      std::make_shared<ErrorChecker>(), std::make_shared<AnsweringDoer>(status, std::move(body)));
}

}  // namespace pelko::fuzz
