#pragma once

#include <memory>

#include "auth/access_token.h"
#include "base/context.h"
#include "cli/command.h"
#include "config/app_directory.h"
#include "config/global_flags.h"

namespace pelko {

// `pelko login`: proves the credentials with one token request and stores them.
struct LoginCmd {
  std::shared_ptr<pelko::TokenRetriever> TokenRetriever;
  std::shared_ptr<pelko::ConfigurationWriter> ConfigurationWriter;
  // --client-secret-stdin: the secret (and, without --client-id, the id on the line before it)
  // comes from standard input with no prompt, for scripts.
  bool ClientSecretStdin = false;

  Error initFromArgs(const GlobalFlags& flags);
  Error Execute(const Context& ctx, const GlobalFlags& flags);
};

void ConfigureLoginCommand(const Context& ctx, cli::Command& app, GlobalFlags& flags);

}  // namespace pelko
