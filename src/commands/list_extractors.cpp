/*
 * Fetches the extractors and prints one name per line or hands them to WriteListedItems. The
 * configured action runs initFromArgs before Execute, because the latter uses the Client it
 * stores.
 */
#include "commands/list_extractors.h"

#include "commands/credentials.h"

namespace pelko {

Error ListExtractorsCmd::initFromArgs(const GlobalFlags& flags) {
  auto api = initApiClient(flags);
  if (!api.ok()) return api.error();
  Client = api->Extractors;
  return Error();
}

Error ListExtractorsCmd::Execute(const Context& ctx, std::ostream& out) {
  auto extractors = Client->GetAll(ctx);
  if (!extractors.ok()) return extractors.error();
  if (Format != kListTableFormat) {
    std::vector<ListedItem> items;
    // Name is the single CSV column, while the JSON formats print the raw object.
    for (const Extractor& e : *extractors) items.push_back({{e.Name}, e.Raw});
    WriteListedItems(out, Format, {"Name"}, items);
    return Error();
  }
  // No return is needed here, as the loop below prints nothing for an empty list.
  if (extractors->empty()) out << "No extractors found.\n";
  for (const Extractor& e : *extractors) out << e.Name << '\n';
  return Error();
}

void ConfigureListExtractorsCmd(const Context& ctx, cli::Command& list, GlobalFlags& flags) {
  auto cmd = std::make_shared<ListExtractorsCmd>();
  cli::Command& node = list.AddCommand("extractors", "List all available extractors.");
  addListFormatFlagTo(node, cmd->Format);
  // The flags are captured by reference and read when the action runs, so they must outlive the
  // command tree.
  node.Action([ctx, cmd, &flags] {
    if (Error err = cmd->initFromArgs(flags)) return err;
    return cmd->Execute(ctx);
  });
}

}  // namespace pelko
