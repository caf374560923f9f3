/*
 * Turns body streams into shared bytes, or rewinds them, so that a body can be used more than
 * once.
 */
#include "net/body_bytes.h"

namespace pelko {

Result<BodyBytes> DrainClose(const std::shared_ptr<ReadCloser>& body) {
  static const BodyBytes empty = std::make_shared<const std::string>();
  if (!body) return empty;
  if (auto* b = dynamic_cast<BytesReader*>(body.get())) {
    if (b->Offset() == 0) return b->Shared();
    return std::make_shared<const std::string>(b->Unread());
  }
  auto all = ReadAll(*body);
  if (!all.ok()) return all.error();
  TryClose(body);
  return std::make_shared<const std::string>(std::move(all).value());
}

Rewinder* RewoundBody(const Request& req) {
  auto* rewinder = dynamic_cast<Rewinder*>(req.body.get());
  // Rewind returns an Error, which tests true on failure, so a failed rewind gives null.
  if (rewinder == nullptr || rewinder->Rewind()) return nullptr;
  return rewinder;
}

Result<BodyBytes> RequestBodyBytes(Request& req) {
  auto bytes = DrainClose(req.body);
  // After a failed read the request keeps its old stream, which may be partly consumed.
  if (bytes.ok() && req.body) req.body = std::make_shared<BytesReader>(*bytes);
  return bytes;
}

}  // namespace pelko
