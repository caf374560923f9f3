#pragma once

#include <memory>
#include <string>

#include "auth/access_token.h"
#include "net/http.h"

namespace pelko {

// Puts a bearer token on every request: asks the token source (the client's TokenCache) once per
// call, so all attempts of a retried request carry the same token. When no token can be had the
// request is not sent and the token error is returned. Immutable; thread-safe.
class AuthorisingDoer : public HttpDoer {
 public:
  AuthorisingDoer(std::shared_ptr<TokenRetriever> tokenRetriever,
                  std::shared_ptr<HttpDoer> wrappedSender, std::string clientId,
                  std::string clientSecret)
      : tokenRetriever_(std::move(tokenRetriever)),
        wrappedSender_(std::move(wrappedSender)),
        clientId_(std::move(clientId)),
        clientSecret_(std::move(clientSecret)) {}

  Result<Response> Do(Request& req) override;

 private:
  const std::shared_ptr<TokenRetriever> tokenRetriever_;
  const std::shared_ptr<HttpDoer> wrappedSender_;
  const std::string clientId_;
  const std::string clientSecret_;
};

}  // namespace pelko
