/*
 * Fetches the read profiles and prints each with its languages in one table row. The action sets
 * up Client from the flags before Execute asks it for the profiles, and an error from either step
 * ends the command.
 */
#include "commands/list_read_profiles.h"

#include <fmt/ranges.h>

#include "commands/credentials.h"
#include "output/table.h"

namespace pelko {

Error ListReadProfilesCmd::initFromArgs(const GlobalFlags& flags) {
  auto api = initApiClient(flags.ClientId, flags.ClientSecret, flags.LogHttp);
  if (!api.ok()) return api.error();
  Client = api->ReadProfiles;
  return Error();
}

Error ListReadProfilesCmd::Execute(const Context& ctx, std::ostream& out) {
  auto profiles = Client->GetAll(ctx);
  if (!profiles.ok()) return profiles.error();
  if (profiles->empty()) {
    out << "No read-profiles found.\n";
    return Error();
  }
  Table table = NewTable(out, {"Name", "Languages"});
  for (const ReadProfile& p : *profiles) {
    // The languages share one cell: "en" and "de" become "en, de", and a profile without languages
    // gets an empty cell, so the row still has two columns.
    table.Append({p.Name, fmt::format("{}", fmt::join(p.Languages, ", "))});
  }
  table.Render();
  return Error();
}

void ConfigureListReadProfilesCmd(const Context& ctx, cli::Command& list, GlobalFlags& flags) {
  auto cmd = std::make_shared<ListReadProfilesCmd>();
  list.AddCommand("read-profiles", "List all available read profiles.")
      .Alias("read-profile")
      .Action([ctx, cmd, &flags] {
        if (Error err = cmd->initFromArgs(flags)) return err;
        return cmd->Execute(ctx);
      });
}

}  // namespace pelko
