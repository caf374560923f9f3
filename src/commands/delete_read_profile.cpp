/*
 * Deletes one read profile by name, after a listing has shown that the account holds it. The
 * action first lets initFromArgs store the name and fetch the client, then calls Execute, which
 * depends on both. A name that is not found ends the run before any deletion is sent.
 */
#include "commands/delete_read_profile.h"

#include "commands/credentials.h"
#include "commands/execute.h"

namespace pelko {

Error DeleteReadProfileCmd::initFromArgs(const deleteReadProfileArgs& args,
                                         const GlobalFlags& flags) {
  ReadProfileName = args.ReadProfileName;
  auto api = initApiClient(flags);
  if (!api.ok()) return api.error();
  Client = api->ReadProfiles;
  return Error();
}

Error DeleteReadProfileCmd::Execute(const Context& ctx) {
  auto profiles = Client->GetAll(ctx);
  if (!profiles.ok()) return profiles.error();
  // Contains ignores letter case for read profiles, so "FOO" passes when "foo" is held.
  if (!profiles->Contains(ReadProfileName)) {
    return Error::New("there is no read profile named '" + ReadProfileName + "'");
  }
  // Sends the name as typed, not the spelling found in the listing, so "FOO" goes out as "FOO".
  return Client->Delete(ctx, ReadProfileName);
}

void ConfigureDeleteReadProfileCmd(const Context& ctx, cli::Command& del, GlobalFlags& flags) {
  auto args = std::make_shared<deleteReadProfileArgs>();
  auto cmd = std::make_shared<DeleteReadProfileCmd>();
  cli::Command& node = del.AddCommand("read-profile", "Delete pelko read profile.");
  node.Arg("name", "The name of the read profile to delete.")
      .Required()
      .Bind(&args->ReadProfileName);
  node.Action([ctx, args, cmd, &flags] {
    return ExecuteWithMessage("Deleting read profile '" + args->ReadProfileName + "'... ", [&] {
      if (Error err = cmd->initFromArgs(*args, flags)) return err;
      return cmd->Execute(ctx);
    });
  });
}

}  // namespace pelko
