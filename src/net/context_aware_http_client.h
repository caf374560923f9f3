#pragma once

#include <memory>

#include "net/http.h"

namespace pelko {

// Makes cancellation win: when the request's context is cancelled by the time the layer below
// returns, the result is the cancellation error (with the response, if one came back), whatever
// the layer below reported. Otherwise its result passes unchanged. Immutable; thread-safe.
class ContextAwareHttpClient : public HttpDoer {
 public:
  explicit ContextAwareHttpClient(std::shared_ptr<HttpDoer> httpDoer)
      : httpDoer_(std::move(httpDoer)) {}

  Result<Response> Do(Request& req) override;

 private:
  const std::shared_ptr<HttpDoer> httpDoer_;
};

std::shared_ptr<HttpDoer> NewContextAwareHttpClient(std::shared_ptr<HttpDoer> httpDoer);

}  // namespace pelko
