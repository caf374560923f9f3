/*
 * Fetches the stored documents and renders them as a table. The action stops at the first error:
 * initFromArgs must set Client before Execute uses it, and a failed fetch returns before anything
 * is printed.
 */
#include "commands/list_documents.h"

#include <string>

#include "commands/credentials.h"
#include "output/table.h"

namespace pelko {

Error ListDocumentsCmd::initFromArgs(const GlobalFlags& flags) {
  auto api = initApiClient(flags.ClientId, flags.ClientSecret, flags.LogHttp);
  if (!api.ok()) return api.error();
  Client = api->Documents;
  return Error();
}

Error ListDocumentsCmd::Execute(const Context& ctx, std::ostream& out) {
  auto documents = Client->GetAll(ctx);
  if (!documents.ok()) return documents.error();
  // Returning here keeps an empty account from getting a table with headings and no rows.
  if (documents->empty()) {
    out << "No documents found.\n";
    return Error();
  }
  Table table = NewTable(out, {"ID", "Size", "Type", "SHA256"});
  for (const Document& d : *documents) {
    // Cells follow the order of the headings above; the size is turned into text to fit a row of
    // strings.
    table.Append({d.Id, std::to_string(d.Size), d.FileType, d.Sha256});
  }
  table.Render();
  return Error();
}

void ConfigureListDocumentsCmd(const Context& ctx, cli::Command& list, GlobalFlags& flags) {
  auto cmd = std::make_shared<ListDocumentsCmd>();
  list.AddCommand("documents", "List all available documents.")
      .Alias("document")
      .Action([ctx, cmd, &flags] {
        if (Error err = cmd->initFromArgs(flags)) return err;
        return cmd->Execute(ctx);
      });
}

}  // namespace pelko
