#pragma once

#include <memory>

#include "base/clock.h"
#include "net/backoff.h"
#include "net/http.h"

namespace pelko {

// What one attempt means for the retry loop: no error (done), an error to retry, or a permanent
// error that ends the loop at once.
struct RetryDecision {
  Error err;
  bool permanent = false;
};

// Statuses 408 and 500 and above give "Unexpected HTTP response " and the number (retried);
// other statuses are success here. A timeout is permanent; any other error is retried (the
// schedule stops on cancellation).
RetryDecision shouldRetry(const Result<Response>& attempt);

// Saves the request body once (a file body is not saved but read again from its start for every
// attempt, so large uploads never sit in memory), then sends it up to 1 + retries times with
// exponential back-off
// while attempts fail in a retryable way. Returns the last attempt's response (which may be
// present) with the final error. Waits on the calling thread; cancellation during a wait ends
// the call at once with the previous attempt's error. `now` and `wait` are the clock the
// schedule reads and the wait between attempts. Immutable; thread-safe.
class RetryingHttpClient : public HttpDoer {
 public:
  RetryingHttpClient(std::shared_ptr<HttpDoer> wrapped, BackOffSettings schedule,
                     MonotonicClock now = std::chrono::steady_clock::now,
                     CancellableWait wait = WaitUnlessCancelled)
      : wrapped_(std::move(wrapped)),
        schedule_(schedule),
        now_(std::move(now)),
        wait_(std::move(wait)) {}

  Result<Response> Do(Request& req) override;

 private:
  const std::shared_ptr<HttpDoer> wrapped_;
  // Holds retryAttempts (maxRetries) and multiplier with the fixed rest of the schedule.
  const BackOffSettings schedule_;
  const MonotonicClock now_;
  const CancellableWait wait_;
};

std::shared_ptr<HttpDoer> NewRetryingHttpClient(std::shared_ptr<HttpDoer> wrapped,
                                                int retryAttempts, double multiplier);

}  // namespace pelko
