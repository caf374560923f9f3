/*
 * Runs the wrapped client first and checks the request's context only afterwards, so a
 * cancellation that arrives during the exchange is still noticed.
 */
#include "net/context_aware_http_client.h"

namespace pelko {

Result<Response> ContextAwareHttpClient::Do(Request& req) {
  Result<Response> r = httpDoer_->Do(req);
  Error canceled = req.ctx.Err();
  if (!canceled) return r;
  if (r.has_value()) return Result<Response>(std::move(r).value(), canceled);
  return canceled;
}

std::shared_ptr<HttpDoer> NewContextAwareHttpClient(std::shared_ptr<HttpDoer> httpDoer) {
  return std::make_shared<ContextAwareHttpClient>(std::move(httpDoer));
}

}  // namespace pelko
