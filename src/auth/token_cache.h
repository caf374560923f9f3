#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "auth/access_token.h"
#include "base/channel.h"
#include "base/clock.h"

namespace pelko {

// Hands out the last token while it is fresh and serialises every fetch through one monitor
// thread, so that many parallel requests cause one token request. Thread-safe: any number of
// threads may call RetrieveToken at once; each blocks until its own reply arrives. No error is
// cached: a failed fetch goes to the one caller that caused it, the next caller tries again.
//
// A caller first looks at the token the monitor last published and takes it while it is fresh,
// which is what the monitor would answer; only the other callers queue for the monitor. Every
// request asks for a token, and two thread hand-overs per request were a third of the CPU of a
// batch run.
//
// The monitor thread starts with the first call and runs until the cache is destroyed; the
// destructor closes the queues and joins it (after any fetch in progress ends).
class TokenCache : public TokenRetriever {
 public:
  // `now` is the clock the freshness of the held token is judged by.
  explicit TokenCache(std::shared_ptr<TokenRetriever> retriever,
                      MonotonicClock now = std::chrono::steady_clock::now)
      : retriever_(std::move(retriever)), now_(std::move(now)) {}
  ~TokenCache() override;

  Result<AccessToken> RetrieveToken(const std::string& clientId,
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

  void monitorRequestsForToken();
  std::shared_ptr<const AccessToken> publishedToken();
  void publish(std::shared_ptr<const AccessToken> token);

  const std::shared_ptr<TokenRetriever> retriever_;
  const MonotonicClock now_;
  // Read and written only by the monitor thread.
  std::optional<AccessToken> token_;
  // A copy of token_ for the callers' look before they queue; set only by the monitor thread.
  std::mutex publishedMu_;
  std::shared_ptr<const AccessToken> published_;
  std::once_flag once_;
  // Capacity 0 both: a caller hands over its credentials only while the monitor waits for them,
  // so exactly one caller waits for a reply at any time and each reply reaches its asker.
  Channel<credentials> reqChan_;
  Channel<tokenAndErr> respChan_;
  std::jthread monitor_;
};

std::shared_ptr<TokenCache> NewHttpTokenCache(std::shared_ptr<TokenRetriever> retriever);

}  // namespace pelko
