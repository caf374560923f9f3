#include "client/authorising_doer.h"

namespace pelko {

Result<Response> AuthorisingDoer::Do(Request& req) {
  Result<AccessToken> token = tokenRetriever_->RetrieveToken(req.ctx, clientId_, clientSecret_);
  if (!token.ok()) return token.error();
  // Set rather than added: a request passing twice must not carry two tokens.
  req.header.Set("Authorization", "Bearer " + token->TokenString);
  return wrappedSender_->Do(req);
}

}  // namespace pelko
