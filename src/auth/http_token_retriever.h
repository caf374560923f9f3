#pragma once

#include <memory>
#include <string>

#include "auth/access_token.h"
#include "net/error_checker.h"
#include "net/http.h"

namespace pelko {

// Fetches one token per call with the client-credentials grant: POST apiUrl + "/oauth/token",
// a form body with client_id, client_secret and grant_type. The request carries `ctx`, so it
// ends by completing, failing, reaching the HTTP client's time limit or `ctx` being cancelled;
// the token cache gives it a context of its own, which no interrupt cancels. Immutable;
// thread-safe when its sender is.
//
// Errors: the sender's error unchanged; "An error occurred when requesting an authentication
// token" around the checker's error; "Failed to parse authentication token response"; "Received
// empty authentication token".
class HttpTokenRetriever : public TokenRetriever {
 public:
  HttpTokenRetriever(std::string apiUrl, std::shared_ptr<HttpDoer> httpDoer,
                     std::shared_ptr<const ResponseChecker> responseChecker)
      : apiUrl_(std::move(apiUrl)),
        httpDoer_(std::move(httpDoer)),
        responseChecker_(std::move(responseChecker)) {}

  Result<AccessToken> RetrieveToken(const Context& ctx, const std::string& clientId,
                                    const std::string& clientSecret) override;

 private:
  const std::string apiUrl_;
  const std::shared_ptr<HttpDoer> httpDoer_;
  const std::shared_ptr<const ResponseChecker> responseChecker_;
};

std::shared_ptr<HttpTokenRetriever> NewHttpTokenRetriever(
    std::shared_ptr<HttpDoer> httpDoer, std::string apiUrl,
    std::shared_ptr<const ResponseChecker> responseChecker);

// `s` encoded as in an HTML form: unreserved characters kept, a blank as "+", the rest %XX.
std::string FormEncode(const std::string& s);

}  // namespace pelko
