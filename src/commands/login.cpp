#include "commands/login.h"

#include <cstdio>

#include "client/sender_stack.h"
#include "commands/console_secret_reader.h"
#include "commands/execute.h"
#include "config/build_settings.h"
#include "config/configuration.h"
#include "net/platform_http_client.h"

namespace pelko {

namespace {

void prompt(const char* text) {
  std::fputs(text, stdout);
  // The prompts do not end in a line feed, so without the flush a buffered stdout could hold the
  // text back while the command waits for input.
  std::fflush(stdout);
}

}  // namespace

Error LoginCmd::initFromArgs(const GlobalFlags&) {
  // The token request of login goes straight through the platform client: no retries, no log,
  // and no binding to the interrupt, so an interrupt cannot cut a successful login short.
  TokenRetriever = NewTokenRetriever(DefaultHttpClient(), kApiUrl);
  auto dir = NewAppDirectory();
  if (!dir.ok()) return dir.error();
  ConfigurationWriter = *dir;
  return Error();
}

Error LoginCmd::Execute(const Context& ctx, const GlobalFlags& flags) {
  ConsoleSecretReader console;
  if (ClientSecretStdin && !flags.ClientSecret.empty()) {
    return Error::New("--client-secret and --client-secret-stdin cannot be used together");
  }
  std::string clientId = flags.ClientId;
  if (clientId.empty()) {
    if (!ClientSecretStdin) prompt("\nClient Id: ");
    auto line = console.ReadLine(ctx);
    if (!line.ok()) return line.error();
    clientId = *line;
  }
  std::string clientSecret = flags.ClientSecret;
  if (ClientSecretStdin) {
    auto secret = console.ReadSecretFromStdin(ctx);
    if (!secret.ok()) return Error::Wrap(secret.error(), "cannot read the client secret");
    clientSecret = *secret;
  } else if (clientSecret.empty()) {
    prompt("Client Secret (not shown): ");
    auto secret = console.ReadSecret(ctx);
    if (!secret.ok()) return secret.error();
    clientSecret = *secret;
    prompt("\n");
  }
  // An interrupt does not cut the token request short: once the secret is typed, login proves it
  // and stores it.
  auto token = TokenRetriever->RetrieveToken(Context::Background(), clientId, clientSecret);
  if (!token.ok()) return token.error();
  return ConfigurationWriter->WriteConfiguration(NewConfiguration(clientId, clientSecret));
}

void ConfigureLoginCommand(const Context& ctx, cli::Command& app, GlobalFlags& flags) {
  auto cmd = std::make_shared<LoginCmd>();
  cli::Command& login = app.AddCommand("login", "Connect pelko to your account.");
  // The parser writes into a field of cmd, which the action's captured shared_ptr keeps alive.
  login
      .Flag("client-secret-stdin",
            "Read the client secret from the first line of standard input (and the client ID from "
            "the line before it, when --client-id is not given).")
      .Bind(&cmd->ClientSecretStdin);
  login.Action([ctx, cmd, &flags] {
    return ExecuteWithMessage("Logging in... ", [&] {
      if (Error err = cmd->initFromArgs(flags)) return err;
      return cmd->Execute(ctx, flags);
    });
  });
}

}  // namespace pelko
