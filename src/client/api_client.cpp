/*
 * Builds the sender stack once and gives the same pointer to the five resource clients, so any
 * state kept in the stack is common to them.
 */
#include "client/api_client.h"

#include "client/sender_stack.h"

namespace pelko {

ApiClient NewApiClient(std::shared_ptr<HttpDoer> platform, const std::string& baseUrl,
                       const std::string& clientId, const std::string& clientSecret,
                       std::shared_ptr<Writer> logSink) {
  std::shared_ptr<HttpDoer> sender =
      NewSenderStack(std::move(platform), baseUrl, clientId, clientSecret, std::move(logSink));
  // `sender` is passed on without a move because each later client still needs it.
  return ApiClient{
      std::make_shared<ClassifiersClient>(baseUrl, sender),
      std::make_shared<DocumentsClient>(baseUrl, sender),
      std::make_shared<ExtractorsClient>(baseUrl, sender),
      std::make_shared<ModulesClient>(baseUrl, sender),
      std::make_shared<ReadProfilesClient>(baseUrl, sender),
      clientId,
  };
}

}  // namespace pelko
