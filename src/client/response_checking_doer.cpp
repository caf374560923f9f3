/*
 * Sends, then checks the response; one that arrives with an error is closed before the error
 * returns.
 */
#include "client/response_checking_doer.h"

namespace pelko {

Result<Response> ResponseCheckingDoer::Do(Request& req) {
  Result<Response> r = wrappedSender_->Do(req);
  if (!r.ok()) {
    if (r.has_value()) TryClose(r->body);
    return r.error();
  }
  if (Error err = responseChecker_->CheckForErrors(*r)) return err;
  return r;
}

}  // namespace pelko
