#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "base/streams.h"
#include "client/api_client.h"
#include "config/app_directory.h"

namespace pelko {

// Decides which client id and secret a command uses: both flags, or else the first entry of the
// configuration file. Its errors are final messages without a cause.
class CredentialsResolver {
 public:
  struct Credentials {
    std::string clientId;
    std::string clientSecret;
  };
  Result<Credentials> Resolve(const std::string& clientId, const std::string& clientSecret,
                              ConfigurationReader& config) const;
};

// The run's one ApiClient over the process-wide HTTP client and the built-in endpoint, with the
// traffic log when `logHttp` is not null. Fails when the home directory cannot be found (even
// with both flags given) or the credentials cannot be resolved.
Result<ApiClient> initApiClient(const std::string& clientId, const std::string& clientSecret,
                                std::shared_ptr<Writer> logHttp);

}  // namespace pelko
