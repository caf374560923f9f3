/*
 * Fetches the classifiers and prints them as bare names or through WriteListedItems. The
 * configured action runs initFromArgs first, since Execute calls through the Client it sets.
 */
#include "commands/list_classifiers.h"

#include "commands/credentials.h"

namespace pelko {

Error ListClassifiersCmd::initFromArgs(const GlobalFlags& flags) {
  auto api = initApiClient(flags);
  if (!api.ok()) return api.error();
  Client = api->Classifiers;
  return Error();
}

Error ListClassifiersCmd::Execute(const Context& ctx, std::ostream& out) {
  auto classifiers = Client->GetAll(ctx);
  if (!classifiers.ok()) return classifiers.error();
  // The other formats return before the "none" sentence, so an empty result stays valid in its
  // format.
  if (Format != kListTableFormat) {
    std::vector<ListedItem> items;
    for (const Classifier& c : *classifiers) items.push_back({{c.Name}, c.Raw});
    WriteListedItems(out, Format, {"Name"}, items);
    return Error();
  }
  if (classifiers->empty()) out << "No classifiers found.\n";
  for (const Classifier& c : *classifiers) out << c.Name << '\n';
  return Error();
}

void ConfigureListClassifiersCmd(const Context& ctx, cli::Command& list, GlobalFlags& flags) {
  // The action holds a copy of this pointer, which keeps the command and the bound Format alive
  // until it runs.
  auto cmd = std::make_shared<ListClassifiersCmd>();
  cli::Command& node = list.AddCommand("classifiers", "List all available classifiers.");
  addListFormatFlagTo(node, cmd->Format);
  node.Action([ctx, cmd, &flags] {
    if (Error err = cmd->initFromArgs(flags)) return err;
    return cmd->Execute(ctx);
  });
}

}  // namespace pelko
