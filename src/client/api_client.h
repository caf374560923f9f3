#pragma once

#include <memory>
#include <string>

#include "base/streams.h"
#include "client/classifiers_client.h"
#include "client/documents_client.h"
#include "client/extractors_client.h"
#include "client/modules_client.h"
#include "client/read_profiles_client.h"
#include "net/http.h"

namespace pelko {

// The resource clients of one run, all sharing one sender stack and so one token cache. Held as
// shared pointers so commands can hand them on as roles. Built once per run; thread-safe.
struct ApiClient {
  std::shared_ptr<ClassifiersClient> Classifiers;
  std::shared_ptr<DocumentsClient> Documents;
  std::shared_ptr<ExtractorsClient> Extractors;
  std::shared_ptr<ModulesClient> Modules;
  std::shared_ptr<ReadProfilesClient> ReadProfiles;
  // The client id the run authenticates with, which names the account (never the secret).
  std::string ClientId;
};

// Stacks the senders over `platform` (with the traffic log when `logSink` is not null) and gives
// every resource client the top of the stack and `baseUrl`. Cannot fail.
ApiClient NewApiClient(std::shared_ptr<HttpDoer> platform, const std::string& baseUrl,
                       const std::string& clientId, const std::string& clientSecret,
                       std::shared_ptr<Writer> logSink);

}  // namespace pelko
