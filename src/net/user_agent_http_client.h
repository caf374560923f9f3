#pragma once

#include <memory>
#include <string>

#include "net/http.h"

namespace pelko {

// Identifies the program: sets the User-Agent header (one value, also when a retried request
// passes again), then sends through the layer below. Immutable; thread-safe.
class UserAgentHttpClient : public HttpDoer {
 public:
  UserAgentHttpClient(std::shared_ptr<HttpDoer> wrapper, std::string userAgent)
      : wrapper_(std::move(wrapper)), userAgent_(std::move(userAgent)) {}

  Result<Response> Do(Request& req) override;

 private:
  const std::shared_ptr<HttpDoer> wrapper_;
  const std::string userAgent_;
};

std::shared_ptr<HttpDoer> NewUserAgentHttpClient(std::shared_ptr<HttpDoer> wrapper,
                                                 std::string userAgent);

}  // namespace pelko
