#include "commands/credentials.h"

#include <filesystem>

#include "base/utf8_path.h"
#include "config/build_settings.h"
#include "net/platform_http_client.h"
#include "platform/file_mode.h"
#include "platform/file_utils.h"

namespace pelko {

Result<CredentialsResolver::Credentials> CredentialsResolver::Resolve(
    const std::string& clientId, const std::string& clientSecret,
    ConfigurationReader& config) const {
  // A complete pair from the command line is used without reading the configuration, so a missing
  // or damaged file does not matter then.
  if (!clientId.empty() && !clientSecret.empty()) return Credentials{clientId, clientSecret};
  // Exactly one of the two is set here. It is refused rather than completed from the file, which
  // could pair an id with another account's secret.
  if (!clientId.empty() || !clientSecret.empty()) {
    return Error::New("You must either specify both --client-id and --client-secret, or neither.");
  }
  auto read = config.ReadConfiguration();
  if (!read.ok()) {
    if (IsNotExist(read.error())) {
      return Error::New("Please run 'pelko login' to connect to your account.");
    }
    return Error::New(
        "There was an error loading your configuration file. Please run 'pelko login' to "
        "connect to your account. Error: " +
        read.error().Text());
  }
  if (read->Credentials.empty()) {
    return Error::New(
        "Your configuration file does not contain any credentials. Please run 'pelko login' "
        "to connect to your account.");
  }
  // Only the first entry counts. If its id or secret is empty, the call fails even when a later
  // entry is complete.
  const ApiCredentials& first = read->Credentials.front();
  if (first.Id.empty() || first.Secret.empty()) {
    return Error::New(
        "Your configuration file does not contain valid credentials. Please run 'pelko login' "
        "to connect to your account.");
  }
  return Credentials{first.Id, first.Secret};
}

Result<ApiClient> initApiClient(const GlobalFlags& flags) {
  auto dir = NewAppDirectory();
  if (!dir.ok()) return dir.error();
  auto creds = CredentialsResolver().Resolve(flags.ClientId, flags.ClientSecret, **dir);
  if (!creds.ok()) return creds.error();
  return NewApiClient(DefaultHttpClient(), kApiUrl, creds->clientId, creds->clientSecret,
                      flags.LogHttp);
}

void WarnIfConfigurationIsOpen(const GlobalFlags& flags, std::ostream& err) {
  if (!flags.ClientId.empty() || !flags.ClientSecret.empty()) return;
  auto dir = NewAppDirectory();
  if (!dir.ok()) return;
  const std::string path = (*dir)->configFilePath();
  // Anything but a file fails to read with its own message.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(Utf8Path(path), ec)) return;
  auto permissions = FilePermissions(path);
  if (!permissions.ok()) return;
  if (Error open = CheckConfigurationMode(path, *permissions)) {
    err << "Warning: " << open.Text() << ".\n" << std::flush;
  }
}

}  // namespace pelko
