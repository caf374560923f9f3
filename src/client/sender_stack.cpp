/*
 * Builds the chain of HttpDoer wrappers through which an API client sends, each new layer wrapping
 * the one below it. A request enters at the response check and travels down to the platform, and
 * the answer comes back up the same way. Token requests join the chain at the retry layer.
 */
#include "client/sender_stack.h"

#include "auth/http_token_retriever.h"
#include "auth/token_cache.h"
#include "base/version.h"
#include "client/authorising_doer.h"
#include "client/logging_doer.h"
#include "client/response_checking_doer.h"
#include "net/context_aware_http_client.h"
#include "net/error_checker.h"
#include "net/retrying_http_client.h"
#include "net/user_agent_http_client.h"

namespace pelko {

std::string UserAgent() { return std::string("pelko-cli/") + Version; }

std::shared_ptr<TokenRetriever> NewTokenRetriever(std::shared_ptr<HttpDoer> sender,
                                                  std::string baseUrl) {
  return NewHttpTokenCache(NewHttpTokenRetriever(std::move(sender), std::move(baseUrl),
                                                 std::make_shared<ErrorChecker>()));
}

std::shared_ptr<HttpDoer> NewSenderStack(std::shared_ptr<HttpDoer> platform,
                                         const std::string& baseUrl, const std::string& clientId,
                                         const std::string& clientSecret,
                                         std::shared_ptr<Writer> logSink) {
  std::shared_ptr<HttpDoer> sender = std::move(platform);
  // Next to the platform and below retry, so that each attempt is logged by itself, with the
  // headers the upper layers added.
  if (logSink) sender = NewLoggingDoer(std::move(sender), std::move(logSink));
  sender = NewUserAgentHttpClient(std::move(sender), UserAgent());
  sender = NewContextAwareHttpClient(std::move(sender));
  sender = NewRetryingHttpClient(std::move(sender), 3, 2.0);
  // `sender` is copied here, not moved: the token source and AuthorisingDoer both send through
  // this same retry layer.
  auto tokens = NewTokenRetriever(sender, baseUrl);
  sender = std::make_shared<AuthorisingDoer>(std::move(tokens), std::move(sender), clientId,
                                             clientSecret);
  return std::make_shared<ResponseCheckingDoer>(std::make_shared<ErrorChecker>(),
                                                std::move(sender));
}

}  // namespace pelko
