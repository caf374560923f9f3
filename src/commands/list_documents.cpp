/*
 * Fetches the stored documents and prints them as a table or through WriteListedItems, with the
 * same headers and cells for both the table and CSV. The action calls initFromArgs before Execute,
 * which depends on the Client set there.
 */
#include "commands/list_documents.h"

#include <string>

#include "commands/credentials.h"
#include "output/table.h"

namespace pelko {

namespace {

// The order must match cellsOf, since headers and cells are paired by position alone.
const std::vector<std::string> kHeaders = {"ID", "Size", "Type", "SHA256"};

std::vector<std::string> cellsOf(const Document& d) {
  return {d.Id, std::to_string(d.Size), d.FileType, d.Sha256};
}

}  // namespace

Error ListDocumentsCmd::initFromArgs(const GlobalFlags& flags) {
  auto api = initApiClient(flags);
  if (!api.ok()) return api.error();
  Client = api->Documents;
  return Error();
}

Error ListDocumentsCmd::Execute(const Context& ctx, std::ostream& out) {
  auto documents = Client->GetAll(ctx);
  if (!documents.ok()) return documents.error();
  if (Format != kListTableFormat) {
    std::vector<ListedItem> items;
    // Both forms of each document are passed on: the cells serve CSV, the raw object serves the
    // JSON formats.
    for (const Document& d : *documents) items.push_back({cellsOf(d), d.Raw});
    WriteListedItems(out, Format, kHeaders, items);
    return Error();
  }
  // Returning here keeps an empty table, headers included, from being rendered after the sentence.
  if (documents->empty()) {
    out << "No documents found.\n";
    return Error();
  }
  Table table = NewTable(out, kHeaders);
  for (const Document& d : *documents) table.Append(cellsOf(d));
  table.Render();
  return Error();
}

void ConfigureListDocumentsCmd(const Context& ctx, cli::Command& list, GlobalFlags& flags) {
  // Shared with the action so that the Format bound to the flag still exists when the command
  // runs.
  auto cmd = std::make_shared<ListDocumentsCmd>();
  cli::Command& node =
      list.AddCommand("documents", "List all available documents.").Alias("document");
  addListFormatFlagTo(node, cmd->Format);
  node.Action([ctx, cmd, &flags] {
    if (Error err = cmd->initFromArgs(flags)) return err;
    return cmd->Execute(ctx);
  });
}

}  // namespace pelko
