#include "net/retrying_http_client.h"

#include <fmt/core.h>

#include "net/body_bytes.h"
#include "net/url_error.h"

namespace pelko {

RetryDecision shouldRetry(const Result<Response>& attempt) {
  if (!attempt.ok()) return {attempt.error(), IsTimeout(attempt.error())};
  int status = attempt->statusCode;
  if (status == 408 || status >= 500) {
    return {Error::New(fmt::format("Unexpected HTTP response {}", status)), false};
  }
  return {};
}

Result<Response> RetryingHttpClient::Do(Request& req) {
  auto saved = DrainClose(req.body);
  if (!saved.ok()) return Error::Wrap(saved.error(), "Unable to save request body");

  ExponentialBackOff schedule(schedule_, req.ctx);
  schedule.Reset();
  for (;;) {
    req.body = std::make_shared<BytesReader>(*saved);
    Result<Response> attempt = wrapped_->Do(req);
    RetryDecision d = shouldRetry(attempt);
    if (!d.err) return attempt;
    auto finish = [&] {
      if (!attempt.has_value()) return Result<Response>(d.err);
      return Result<Response>(std::move(attempt).value(), d.err);
    };
    if (d.permanent) return finish();
    auto wait = schedule.NextBackOff();
    if (!wait || req.ctx.WaitFor(*wait)) return finish();
    if (attempt.has_value()) TryClose(attempt->body);
  }
}

std::shared_ptr<HttpDoer> NewRetryingHttpClient(std::shared_ptr<HttpDoer> wrapped,
                                                int retryAttempts, double multiplier) {
  BackOffSettings schedule;
  schedule.maxRetries = retryAttempts;
  schedule.multiplier = multiplier;
  return std::make_shared<RetryingHttpClient>(std::move(wrapped), schedule);
}

}  // namespace pelko
