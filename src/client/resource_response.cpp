/*
 * Each function returns a send error first, then closes, drains or hands over the body.
 */
#include "client/resource_response.h"

namespace pelko {

Error DiscardResponse(Result<Response> resp) {
  if (!resp.ok()) return resp.error();
  TryClose(resp->body);
  return Error();
}

Result<BodyBytes> ResponseBody(Result<Response> resp) {
  if (!resp.ok()) return resp.error();
  return DrainClose(resp->body);
}

Result<std::shared_ptr<ReadCloser>> ResponseStream(Result<Response> resp) {
  if (!resp.ok()) return resp.error();
  // An empty reader replaces a null body, so callers can read without checking.
  if (!resp->body) return std::shared_ptr<ReadCloser>(std::make_shared<BytesReader>(std::string()));
  return std::move(resp->body);
}

}  // namespace pelko
