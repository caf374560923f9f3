/*
 * Stamps each outgoing request with the configured User-Agent before handing it to the wrapped
 * doer, whose result is returned unchanged, errors included.
 */
#include "net/user_agent_http_client.h"

namespace pelko {

Result<Response> UserAgentHttpClient::Do(Request& req) {
  req.header.Set("User-Agent", userAgent_);
  return wrapper_->Do(req);
}

std::shared_ptr<HttpDoer> NewUserAgentHttpClient(std::shared_ptr<HttpDoer> wrapper,
                                                 std::string userAgent) {
  return std::make_shared<UserAgentHttpClient>(std::move(wrapper), std::move(userAgent));
}

}  // namespace pelko
