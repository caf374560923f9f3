#include "net/redirect_policy.h"

#include "net/request_head.h"

namespace pelko {

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<Request> Redirected(const Request& current, long status, const Url& from,
                                  const Url& to,
                                  const std::shared_ptr<const std::string>& resendable) {
  Request next;
  next.method = current.method;
  next.url = to.text;
  next.header = current.header;
  next.ctx = current.ctx;
  if (status == 307 || status == 308) {
    if (HasBody(current)) {
      auto* file = dynamic_cast<Rewinder*>(current.body.get());
      if (resendable) {
        next.body = std::make_shared<BytesReader>(resendable);
      } else if (file != nullptr && !file->Rewind()) {
        next.body = current.body;
      } else {
        return std::nullopt;
      }
      next.contentLength = current.contentLength;
    }
  } else if (next.method != "GET" && next.method != "HEAD") {
    next.method = "GET";
  }
  if (to.hostPort != from.hostPort || to.scheme != from.scheme) {
    for (const char* h : {"Authorization", "Www-Authenticate", "Cookie", "Cookie2"}) {
      next.header.Del(h);
    }
  }
  return next;
}

std::shared_ptr<const std::string> ResendableBody(const Request& req) {
  if (auto* b = dynamic_cast<BytesReader*>(req.body.get()); b != nullptr && b->Offset() == 0) {
    return b->Shared();
  }
  return nullptr;
}

}  // namespace pelko
