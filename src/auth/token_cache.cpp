#include "auth/token_cache.h"

namespace pelko {

TokenCache::~TokenCache() {
  reqChan_.Close();
  respChan_.Close();
  if (monitor_.joinable()) monitor_.join();
}

Result<AccessToken> TokenCache::RetrieveToken(const std::string& clientId,
                                              const std::string& clientSecret) {
  if (std::shared_ptr<const AccessToken> token = publishedToken();
      token && tokenIsFresh(*token, now_())) {
    return *token;
  }
  std::call_once(once_, [this] { monitor_ = std::jthread([this] { monitorRequestsForToken(); }); });
  if (!reqChan_.Send(credentials{clientId, clientSecret})) {
    return Error::New("token cache is shut down");
  }
  std::optional<tokenAndErr> reply = respChan_.Receive();
  if (!reply) return Error::New("token cache is shut down");
  if (reply->err) return reply->err;
  return std::move(*reply->token);
}

void TokenCache::monitorRequestsForToken() {
  while (std::optional<credentials> c = reqChan_.Receive()) {
    if (tokenIsFresh(token_, now_())) {
      respChan_.Send(tokenAndErr{token_, Error()});
      continue;
    }
    Result<AccessToken> fetched = retriever_->RetrieveToken(c->clientId, c->clientSecret);
    if (!fetched.ok()) {
      respChan_.Send(tokenAndErr{std::nullopt, fetched.error()});
      continue;
    }
    token_ = *fetched;
    publish(std::make_shared<const AccessToken>(*token_));
    respChan_.Send(tokenAndErr{token_, Error()});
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
