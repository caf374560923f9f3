#pragma once

#include <ostream>
#include <string>

#include "base/result.h"
#include "client/api_client.h"
#include "config/app_directory.h"
#include "config/global_flags.h"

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
// credentials of `flags` or the configuration file, and the traffic log when --log-http was
// given. Fails when the home directory cannot be found (even with both flags given) or the
// credentials cannot be resolved.
Result<ApiClient> initApiClient(const GlobalFlags& flags);

// For a command about to read the configuration file (neither credentials flag given): writes
// "Warning: " and CheckConfigurationMode's message with a full stop on `err` when group or others
// may read or write the file. Nothing when it is missing, not a file or cannot be looked up;
// reading it reports that.
void WarnIfConfigurationIsOpen(const GlobalFlags& flags, std::ostream& err);

}  // namespace pelko
