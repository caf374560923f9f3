#pragma once

#include <memory>
#include <string>

#include "auth/access_token.h"
#include "base/streams.h"
#include "net/http.h"

namespace pelko {

// The user agent every request carries: "pelko-cli/" and the program's version.
std::string UserAgent();

// The token source of an API client or of login: a TokenCache over an HttpTokenRetriever that
// sends through `sender` to baseUrl + "/oauth/token" and checks answers with an ErrorChecker.
std::shared_ptr<TokenRetriever> NewTokenRetriever(std::shared_ptr<HttpDoer> sender,
                                                  std::string baseUrl);

// The sender stack of one API client, built from the bottom: `platform`, the traffic log when
// `logSink` is given, user agent, cancellation, retry (3 retries, multiplier 2.0), authorisation
// with a token cache of its own (whose token requests pass retry and everything below it, but
// not authorisation or response checking), and response checking on top. Returns the top, a
// ResponseCheckingDoer. Cannot fail; thread-safe; lives as long as the returned pointer.
std::shared_ptr<HttpDoer> NewSenderStack(std::shared_ptr<HttpDoer> platform,
                                         const std::string& baseUrl, const std::string& clientId,
                                         const std::string& clientSecret,
                                         std::shared_ptr<Writer> logSink);

}  // namespace pelko
