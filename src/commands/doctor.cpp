/*
 * Diagnoses the setup in four steps, printing one line for each and stopping at the first error.
 * The configuration step comes first because it yields the credentials that the token and account
 * steps need. The endpoint is tried before them, so an unreachable service is reported as such and
 * not as a credentials problem. Each step finishes through report, which prints the line and
 * returns the same error for the caller to act on.
 */
#include "commands/doctor.h"

#include <fmt/format.h>

#include <algorithm>
#include <iostream>

#include "auth/access_token.h"
#include "client/api_client.h"
#include "client/file_operations.h"
#include "client/sender_stack.h"
#include "config/app_directory.h"
#include "config/build_settings.h"
#include "config/configuration.h"
#include "net/platform_http_client.h"
#include "net/proxy_environment.h"
#include "platform/file_mode.h"
#include "platform/file_utils.h"

namespace pelko {

namespace {

// Writes one check's line and hands its error back: "SUBJECT: FINDING [OK]", or "[FAILED]" and
// the error's text. An empty finding leaves out its ": ".
Error report(std::ostream& out, const std::string& subject, const std::string& finding,
             const Error& err) {
  out << subject;
  if (!finding.empty()) out << ": " << finding;
  if (err) {
    out << " [FAILED] " << err.Text();
  } else {
    out << " [OK]";
  }
  // Flushed so that the line is visible while the next check waits on the network.
  out << '\n' << std::flush;
  return err;
}

}  // namespace

// With both flags the file is not looked at, and with neither its presence and mode are examined.
// With only one flag the finding stays empty and Resolve supplies the error.
Result<CredentialsResolver::Credentials> DoctorCmd::checkConfiguration(const GlobalFlags& flags,
                                                                       std::ostream& out) {
  auto dir = NewAppDirectory();
  if (!dir.ok()) return report(out, "Configuration file", "", dir.error());
  const std::string path = (*dir)->configFilePath();
  const std::string subject = "Configuration file " + path;
  std::string finding;
  if (!flags.ClientId.empty() && !flags.ClientSecret.empty()) {
    finding = "not read, --client-id and --client-secret given";
  } else if (flags.ClientId.empty() && flags.ClientSecret.empty()) {
    auto exists = DirectoryOrFileExists(path);
    if (!exists.ok()) return report(out, subject, "", exists.error());
    if (!*exists) {
      // Not a failure yet: Resolve below finds no file to read and provides the error that goes on
      // the same line.
      finding = "not found";
    } else {
      auto permissions = FilePermissions(path);
      if (!permissions.ok()) return report(out, subject, "", permissions.error());
      // Printed in octal, padded to four digits: a mode of decimal 384 appears as 0600.
      finding = fmt::format("found, mode {:04o}", *permissions);
      if (Error open = CheckConfigurationMode(path, *permissions)) {
        // The finding is passed along so that the line shows the mode next to the reason it was
        // rejected.
        return report(out, subject, finding, open);
      }
    }
  }
  auto credentials = CredentialsResolver().Resolve(flags.ClientId, flags.ClientSecret, **dir);
  if (!credentials.ok()) return report(out, subject, finding, credentials.error());
  // A passing check: report hands back the empty error it was given.
  (void)report(out, subject, finding, Error());
  return credentials;
}

Error DoctorCmd::checkEndpoint(const Context& ctx, std::ostream& out) {
  const std::string url = kApiUrl;
  std::string subject = "Endpoint " + url;
  if (std::string proxy = ProxyFor(url); !proxy.empty()) subject += " through proxy " + proxy;
  // Straight through the platform client, like login: one try, no retries to wait out. Any
  // answer at all shows the endpoint reachable and, over HTTPS, its certificate verified.
  Request req;
  req.method = "GET";
  req.url = url + "/";
  req.ctx = ctx;
  auto response = DefaultHttpClient()->Do(req);
  // Done before the error check, so a response that arrives together with an error has its body
  // closed too.
  if (response.has_value()) TryClose(response->body);
  if (!response.ok()) return report(out, subject, "", response.error());
  // A prefix test: searching backwards from position 0 can match only at the very start.
  const bool tls = url.rfind("https://", 0) == 0;
  return report(out, subject, tls ? "reachable, TLS verified" : "reachable, without TLS", Error());
}

Error DoctorCmd::checkCredentials(const Context& ctx,
                                  const CredentialsResolver::Credentials& credentials,
                                  std::ostream& out) {
  auto token = NewTokenRetriever(DefaultHttpClient(), kApiUrl)
                   ->RetrieveToken(ctx, credentials.clientId, credentials.clientSecret);
  // On success token.error() is empty, which makes report print "[OK]". Only the client ID goes
  // into the line.
  return report(out, "Credentials of client ID " + credentials.clientId,
                token.ok() ? "token obtained" : "", token.error());
}

Error DoctorCmd::checkAccount(const Context& ctx,
                              const CredentialsResolver::Credentials& credentials,
                              const GlobalFlags& flags, std::ostream& out) {
  ApiClient client = NewApiClient(DefaultHttpClient(), kApiUrl, credentials.clientId,
                                  credentials.clientSecret, flags.LogHttp);
  auto free = GetFreeDocSlots(ctx, *client.Documents, TotalDocumentSlots);
  std::string finding;
  // A full account is an error that still comes with a count, so the line shows both. Other errors
  // leave the finding empty.
  if (free.ok() || free.error().SameAs(ErrDocSlotsFull())) {
    // A negative count is shown as 0, so -2 free slots read as "0 of" the total.
    finding = fmt::format("{} of {} free", std::max(*free, 0), TotalDocumentSlots);
  }
  return report(out, "Document slots", finding, free.error());
}

Error DoctorCmd::Execute(const Context& ctx, const GlobalFlags& flags, std::ostream& out) {
  auto credentials = checkConfiguration(flags, out);
  if (!credentials.ok()) return credentials.error();
  if (Error err = checkEndpoint(ctx, out)) return err;
  if (Error err = checkCredentials(ctx, *credentials, out)) return err;
  return checkAccount(ctx, *credentials, flags, out);
}

// The action keeps flags by reference and reads them when it runs, so they must outlive the
// command.
void ConfigureDoctorCommand(const Context& ctx, cli::Command& app, GlobalFlags& flags) {
  auto cmd = std::make_shared<DoctorCmd>();
  app.AddCommand("doctor",
                 "Check the configuration file, the endpoint, the credentials and the account, "
                 "and stop at the first problem.")
      .Action([ctx, cmd, &flags] { return cmd->Execute(ctx, flags, std::cout); });
}

}  // namespace pelko
