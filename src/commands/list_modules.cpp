#include "commands/list_modules.h"

#include "commands/credentials.h"
#include "output/table.h"

namespace pelko {

namespace {

const std::vector<std::string> kHeaders = {"Name", "ID", "Summary"};

}  // namespace

Error ListModulesCmd::initFromArgs(const GlobalFlags& flags) {
  auto api = initApiClient(flags);
  if (!api.ok()) return api.error();
  Client = api->Modules;
  return Error();
}

Error ListModulesCmd::Execute(const Context& ctx, std::ostream& out) {
  auto modules = Client->GetAll(ctx);
  if (!modules.ok()) return modules.error();
  if (Format != kListTableFormat) {
    std::vector<ListedItem> items;
    for (const Module& m : *modules) items.push_back({{m.Name, m.ID, m.Summary}, m.Raw});
    WriteListedItems(out, Format, kHeaders, items);
    return Error();
  }
  if (modules->empty()) {
    out << "No modules found.\n";
    return Error();
  }
  Table table = NewTable(out, kHeaders);
  for (const Module& m : *modules) table.Append({m.Name, m.ID, m.Summary});
  table.Render();
  return Error();
}

void ConfigureListModulesCommand(const Context& ctx, cli::Command& list, GlobalFlags& flags) {
  auto cmd = std::make_shared<ListModulesCmd>();
  cli::Command& node = list.AddCommand("modules", "List all available extractor modules.");
  addListFormatFlagTo(node, cmd->Format);
  node.Action([ctx, cmd, &flags] {
    if (Error err = cmd->initFromArgs(flags)) return err;
    return cmd->Execute(ctx);
  });
}

}  // namespace pelko
