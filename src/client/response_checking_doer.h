#pragma once

#include <memory>

#include "net/error_checker.h"
#include "net/http.h"

namespace pelko {

// Turns error statuses into the service's error values and leaves every successful response's
// body in memory. A response that comes back together with an error (the retry layer's last
// attempt) is dropped, so callers get either a response or an error, never both. The checker's
// error is returned unwrapped, so a DetailedErrorResponse stays recognisable. Thread-safe.
class ResponseCheckingDoer : public HttpDoer {
 public:
  ResponseCheckingDoer(std::shared_ptr<const ResponseChecker> responseChecker,
                       std::shared_ptr<HttpDoer> wrappedSender)
      : responseChecker_(std::move(responseChecker)), wrappedSender_(std::move(wrappedSender)) {}

  Result<Response> Do(Request& req) override;

 private:
  const std::shared_ptr<const ResponseChecker> responseChecker_;
  const std::shared_ptr<HttpDoer> wrappedSender_;
};

}  // namespace pelko
