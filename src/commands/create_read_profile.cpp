#include "commands/create_read_profile.h"

#include "commands/credentials.h"
#include "commands/execute.h"

namespace pelko {

Error CreateReadProfileCmd::initFromArgs(const createReadProfileArgs& args,
                                         const GlobalFlags& flags) {
  if (args.languages.empty()) {
    return Error::New(
        "Please specify at least one language to use for reading using the -l or --language "
        "flag. The value is the three-letter code for the language.");
  }
  auto api = initApiClient(flags);
  if (!api.ok()) return api.error();
  Creator = api->ReadProfiles;
  Name = args.name;
  Languages = args.languages;
  return Error();
}

Error CreateReadProfileCmd::Execute(const Context& ctx) {
  // What the service returns for the new profile is dropped; only success or failure matters to
  // the command.
  return Creator->Create(ctx, Name, Languages).error();
}

void ConfigureCreateReadProfileCmd(const Context& ctx, cli::Command& create, GlobalFlags& flags) {
  auto args = std::make_shared<createReadProfileArgs>();
  auto cmd = std::make_shared<CreateReadProfileCmd>();
  cli::Command& node = create.AddCommand("read-profile", "Create pelko read profile.");
  node.Arg("name", "The name of the new read profile.").Required().Bind(&args->name);
  // Bound to a list, so the flag can be repeated: "-l deu -l eng" gives two languages in that
  // order.
  node.Flag("language", "The three-letter code of the language to use for reading.")
      .Short('l')
      .Bind(&args->languages);
  node.Action([ctx, args, cmd, &flags] {
    return ExecuteWithMessage("Creating read profile '" + args->name + "'...", [&] {
      if (Error err = cmd->initFromArgs(*args, flags)) return err;
      return cmd->Execute(ctx);
    });
  });
}

}  // namespace pelko
