#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "auth/access_token.h"
#include "base/clock.h"

namespace pelko {

// Hands out the last token while it is fresh and serialises every fetch through one monitor
// thread, so that many parallel requests cause one token request. Thread-safe: any number of
// threads may call RetrieveToken at once; each waits until its own reply arrives. Requests are
// served one at a time in the order they came. No error is cached: a failed fetch goes to the
// one caller that caused it, the next caller tries again.
//
// A caller first looks at the token the monitor last published and takes it while it is fresh,
// which is what the monitor would answer; only the other callers queue for the monitor. Every
// request asks for a token, and two thread hand-overs per request were a third of the CPU of a
// batch run.
//
// A caller whose context is cancelled stops waiting at once and gets the cancellation error,
// but a fetch it set off goes on under the cache's own context, which nothing but the destructor
// cancels: another caller still waiting (the deletion of a temporary document after an
// interrupt) gets the token it brings, and a caller that must not be interrupted (login) waits
// under a context that is never cancelled.
//
// The monitor thread starts with the first call that queues and runs until the cache is
// destroyed; the destructor aborts a fetch in progress and joins it.
class TokenCache : public TokenRetriever {
 public:
  // `now` is the clock the freshness of the held token is judged by.
  explicit TokenCache(std::shared_ptr<TokenRetriever> retriever,
                      MonotonicClock now = std::chrono::steady_clock::now)
      : retriever_(std::move(retriever)), now_(std::move(now)) {}
  ~TokenCache() override;

  Result<AccessToken> RetrieveToken(const Context& ctx, const std::string& clientId,
                                    const std::string& clientSecret) override;

 private:
  struct credentials {
    std::string clientId;
    std::string clientSecret;
  };
  struct tokenAndErr {
    std::optional<AccessToken> token;
    Error err;
  };
  // One caller's request; its reply is set by the monitor, under mu_.
  struct request {
    credentials creds;
    std::optional<tokenAndErr> reply;
  };

  void monitorRequestsForToken();
  std::shared_ptr<const AccessToken> publishedToken();
  void publish(std::shared_ptr<const AccessToken> token);

  const std::shared_ptr<TokenRetriever> retriever_;
  const MonotonicClock now_;
  // The context of every fetch: cancelled only by the destructor.
  const Context lifetime_ = Context::WithCancel();
  // Read and written only by the monitor thread.
  std::optional<AccessToken> token_;
  // A copy of token_ for the callers' look before they queue; set only by the monitor thread.
  std::mutex publishedMu_;
  std::shared_ptr<const AccessToken> published_;
  std::once_flag once_;
  std::mutex mu_;
  std::condition_variable queued_;   // the monitor waits here for a request
  std::condition_variable replied_;  // callers wait here for their reply or their cancellation
  std::deque<std::shared_ptr<request>> queue_;
  bool closed_ = false;
  std::jthread monitor_;
};

std::shared_ptr<TokenCache> NewHttpTokenCache(std::shared_ptr<TokenRetriever> retriever);

}  // namespace pelko
