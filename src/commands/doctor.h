#pragma once

#include <ostream>
#include <string>

#include "base/context.h"
#include "cli/command.h"
#include "commands/credentials.h"
#include "config/global_flags.h"

namespace pelko {

// `pelko doctor`: checks in order what every command needs, the configuration file, the endpoint
// (reachable, TLS verified, through which proxy), the credentials (a token obtained) and the
// account (free document slots), writing one line per check on `out`: what was looked at, what
// was found, and "[OK]", or "[FAILED]" and the reason. The first failure ends the run with its
// error. Neither the secret nor a token is ever written.
struct DoctorCmd {
  Error Execute(const Context& ctx, const GlobalFlags& flags, std::ostream& out);

 private:
  Result<CredentialsResolver::Credentials> checkConfiguration(const GlobalFlags& flags,
                                                              std::ostream& out);
  Error checkEndpoint(const Context& ctx, std::ostream& out);
  Error checkCredentials(const Context& ctx, const CredentialsResolver::Credentials& credentials,
                         std::ostream& out);
  Error checkAccount(const Context& ctx, const CredentialsResolver::Credentials& credentials,
                     const GlobalFlags& flags, std::ostream& out);
};

void ConfigureDoctorCommand(const Context& ctx, cli::Command& app, GlobalFlags& flags);

}  // namespace pelko
