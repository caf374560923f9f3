#include "net/retrying_http_client.h"

#include <fmt/core.h>

#include "net/answer_body.h"
#include "net/body_bytes.h"
#include "net/url_error.h"

namespace pelko {

RetryDecision shouldRetry(const Result<Response>& attempt) {
  if (!attempt.ok()) {
    // An answer too large is as large the next time.
    const bool permanent =
        IsTimeout(attempt.error()) || UrlErrorIs(attempt.error(), ErrAnswerTooLarge());
    return {attempt.error(), permanent};
  }
  int status = attempt->statusCode;
  if (status == 408 || status >= 500) {
    return {Error::New(fmt::format("Unexpected HTTP response {}", status)), false};
  }
  return {};
}

Result<Response> RetryingHttpClient::Do(Request& req) {
  // A file is read again from its start for each attempt; anything else is kept in memory.
  Rewinder* file = RewoundBody(req);
  BodyBytes saved;
  if (file == nullptr) {
    auto drained = DrainClose(req.body);
    if (!drained.ok()) return Error::Wrap(drained.error(), "Unable to save request body");
    saved = std::move(*drained);
  }

  ExponentialBackOff schedule(schedule_, req.ctx, now_);
  schedule.Reset();
  for (bool first = true;; first = false) {
    if (file == nullptr) {
      req.body = std::make_shared<BytesReader>(saved);
    } else if (!first) {
      if (Error err = file->Rewind()) return Error::Wrap(err, "Unable to send request body again");
    }
    Result<Response> attempt = wrapped_->Do(req);
    RetryDecision d = shouldRetry(attempt);
    if (!d.err) return attempt;
    auto finish = [&] {
      if (!attempt.has_value()) return Result<Response>(d.err);
      return Result<Response>(std::move(attempt).value(), d.err);
    };
    if (d.permanent) return finish();
    auto wait = schedule.NextBackOff();
    if (!wait || wait_(req.ctx, *wait)) return finish();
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
