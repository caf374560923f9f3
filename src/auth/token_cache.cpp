/*
 * Answers callers from a published token or, failing that, through a queue that one monitor thread
 * empties. mu_ guards the queue, the replies and closed_; publishedMu_ guards the published
 * pointer alone, and the two are not held together.
 */
#include "auth/token_cache.h"

#include <algorithm>

namespace pelko {

// closed_ is set under mu_ so that a thread between testing its condition and going to sleep
// cannot miss the wake-up. Cancelling lifetime_ has to precede the join, or a hanging fetch would
// hold it up.
TokenCache::~TokenCache() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
  }
  lifetime_.Cancel();
  queued_.notify_all();
  replied_.notify_all();
  if (monitor_.joinable()) monitor_.join();
}

Result<AccessToken> TokenCache::RetrieveToken(const Context& ctx, const std::string& clientId,
                                              const std::string& clientSecret) {
  if (std::shared_ptr<const AccessToken> token = publishedToken();
      token && tokenIsFresh(*token, now_())) {
    return *token;
  }
  if (Error canceled = ctx.Err()) return canceled;
  std::call_once(once_, [this] { monitor_ = std::jthread([this] { monitorRequestsForToken(); }); });
  // Shared with the monitor, which may still write a reply after a cancelled caller has left.
  auto mine = std::make_shared<request>(request{{clientId, clientSecret}, std::nullopt});
  // Declared before the lock, so that it is removed after the lock is given up: a callback
  // already running takes mu_.
  CancelCallbackScope wake(ctx, [this] {
    std::lock_guard<std::mutex> lock(mu_);
    replied_.notify_all();
  });
  std::unique_lock<std::mutex> lock(mu_);
  if (closed_) return Error::New("token cache is shut down");
  queue_.push_back(mine);
  queued_.notify_one();
  replied_.wait(lock, [&] { return mine->reply.has_value() || closed_ || ctx.IsCanceled(); });
  if (!mine->reply) {
    // Not yet taken: the monitor never sees it. Taken: its fetch goes on, and the reply is lost.
    queue_.erase(std::remove(queue_.begin(), queue_.end(), mine), queue_.end());
    if (closed_) return Error::New("token cache is shut down");
    return ctx.Err();
  }
  if (mine->reply->err) return mine->reply->err;
  return std::move(*mine->reply->token);
}

void TokenCache::monitorRequestsForToken() {
  for (;;) {
    std::shared_ptr<request> next;
    {
      std::unique_lock<std::mutex> lock(mu_);
      queued_.wait(lock, [&] { return closed_ || !queue_.empty(); });
      if (closed_) return;
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    tokenAndErr reply;
    // Tested again here because an earlier request in the queue may have brought a token
    // meanwhile: of ten queued on an empty cache, the first fetches and nine are served from
    // token_.
    if (tokenIsFresh(token_, now_())) {
      reply.token = token_;
    } else {
      // Runs without mu_, so callers can queue or give up during the fetch.
      Result<AccessToken> fetched =
          retriever_->RetrieveToken(lifetime_, next->creds.clientId, next->creds.clientSecret);
      if (fetched.ok()) {
        token_ = *fetched;
        // Published before the reply goes out, so that the caller's next call already finds this
        // token.
        publish(std::make_shared<const AccessToken>(*token_));
        reply.token = token_;
      } else {
        reply.err = fetched.error();
      }
    }
    {
      std::lock_guard<std::mutex> lock(mu_);
      next->reply = std::move(reply);
    }
    // Callers share one condition, so waking a single one might pick a caller whose reply is not
    // there yet.
    replied_.notify_all();
  }
}

std::shared_ptr<const AccessToken> TokenCache::publishedToken() {
  std::lock_guard<std::mutex> lock(publishedMu_);
  return published_;
}

void TokenCache::publish(std::shared_ptr<const AccessToken> token) {
  std::lock_guard<std::mutex> lock(publishedMu_);
  published_ = std::move(token);
}

std::shared_ptr<TokenCache> NewHttpTokenCache(std::shared_ptr<TokenRetriever> retriever) {
  return std::make_shared<TokenCache>(std::move(retriever));
}

}  // namespace pelko
