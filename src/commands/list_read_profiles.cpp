#include "commands/list_read_profiles.h"

#include <fmt/ranges.h>

#include "commands/credentials.h"
#include "output/table.h"

namespace pelko {

namespace {

const std::vector<std::string> kHeaders = {"Name", "Languages"};

std::vector<std::string> cellsOf(const ReadProfile& p) {
  return {p.Name, fmt::format("{}", fmt::join(p.Languages, ", "))};
}

}  // namespace

Error ListReadProfilesCmd::initFromArgs(const GlobalFlags& flags) {
  auto api = initApiClient(flags);
  if (!api.ok()) return api.error();
  Client = api->ReadProfiles;
  return Error();
}

Error ListReadProfilesCmd::Execute(const Context& ctx, std::ostream& out) {
  auto profiles = Client->GetAll(ctx);
  if (!profiles.ok()) return profiles.error();
  if (Format != kListTableFormat) {
    std::vector<ListedItem> items;
    for (const ReadProfile& p : *profiles) items.push_back({cellsOf(p), p.Raw});
    WriteListedItems(out, Format, kHeaders, items);
    return Error();
  }
  if (profiles->empty()) {
    out << "No read-profiles found.\n";
    return Error();
  }
  Table table = NewTable(out, kHeaders);
  for (const ReadProfile& p : *profiles) table.Append(cellsOf(p));
  table.Render();
  return Error();
}

void ConfigureListReadProfilesCmd(const Context& ctx, cli::Command& list, GlobalFlags& flags) {
  auto cmd = std::make_shared<ListReadProfilesCmd>();
  cli::Command& node =
      list.AddCommand("read-profiles", "List all available read profiles.").Alias("read-profile");
  addListFormatFlagTo(node, cmd->Format);
  node.Action([ctx, cmd, &flags] {
    if (Error err = cmd->initFromArgs(flags)) return err;
    return cmd->Execute(ctx);
  });
}

}  // namespace pelko
