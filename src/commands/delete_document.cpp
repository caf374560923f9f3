/*
 * Deletes the documents named on the command line, or all that are stored. The argument check
 * makes sure that just one of the two forms is used, then the action sets up the client and runs
 * Execute. Execute lists the stored ids in both forms: they are either the work list itself or
 * what the given ids are checked against before the first deletion.
 */
#include "commands/delete_document.h"

#include <fmt/ranges.h>

#include <unordered_set>

#include "commands/credentials.h"
#include "commands/execute.h"

namespace pelko {

Error DeleteDocumentCmd::initFromArgs(const deleteDocumentArgs& args, const GlobalFlags& flags) {
  DocumentIDs = args.documentIds;
  DeleteAll = args.deleteAll;
  auto api = initApiClient(flags);
  if (!api.ok()) return api.error();
  Client = api->Documents;
  return Error();
}

Result<std::vector<std::string>> DeleteDocumentCmd::retrieveAllDocumentIds(const Context& ctx) {
  auto documents = Client->GetAll(ctx);
  if (!documents.ok()) return documents.error();
  std::vector<std::string> ids;
  ids.reserve(documents->size());
  for (const Document& d : *documents) ids.push_back(d.Id);
  return ids;
}

Error DeleteDocumentCmd::checkProvidedDocuments(const std::vector<std::string>& allIds) const {
  const std::unordered_set<std::string> stored(allIds.begin(), allIds.end());
  std::vector<std::string> missing;
  // Walking the requested ids rather than the set keeps their order and repeats: with a, b and c
  // stored, "x a A x" reports "x, A, x".
  for (const std::string& id : DocumentIDs) {
    if (!stored.count(id)) missing.push_back(id);
  }
  if (missing.empty()) return Error();
  return Error::New(
      fmt::format("the following documents could not be found: {}", fmt::join(missing, ", ")));
}

Error DeleteDocumentCmd::Execute(const Context& ctx) {
  auto allIds = retrieveAllDocumentIds(ctx);
  if (!allIds.ok()) return allIds.error();
  if (DeleteAll) {
    // The listed ids take the place of DocumentIDs, so one loop serves both forms. With nothing
    // stored the loop does not run and the command succeeds.
    DocumentIDs = std::move(*allIds);
  } else if (Error err = checkProvidedDocuments(*allIds)) {
    return err;
  }
  for (const std::string& id : DocumentIDs) {
    // A repeated id is sent again, as the list is not reduced to distinct ids.
    if (Error err = Client->Delete(ctx, id)) return err;
  }
  return Error();
}

Error checkDeleteDocumentArgs(const deleteDocumentArgs& args) {
  if (!args.deleteAll && args.documentIds.empty()) {
    return Error::New("Please specify either --all or the document IDs to delete.");
  }
  if (args.deleteAll && !args.documentIds.empty()) {
    return Error::New("Please specify either --all or the document IDs to delete, but not both.");
  }
  return Error();
}

void ConfigureDeleteDocumentCmd(const Context& ctx, cli::Command& del, GlobalFlags& flags) {
  auto args = std::make_shared<deleteDocumentArgs>();
  auto cmd = std::make_shared<DeleteDocumentCmd>();
  cli::Command& node = del.AddCommand("document", "Delete pelko documents.").Alias("documents");
  // Not marked as required, because --all is used without ids.
  node.Arg("ID", "The IDs of the document(s) to delete.").Bind(&args->documentIds);
  node.Flag("all", "Delete all documents.").Bind(&args->deleteAll);
  node.PreAction([args] { return checkDeleteDocumentArgs(*args); });
  node.Action([ctx, args, cmd, &flags] {
    // With --all the number is not known yet, as the listing happens inside Execute. Otherwise the
    // count includes repeats: "a a" announces 2 documents.
    const std::string message =
        args->deleteAll ? "Deleting all documents... "
                        : "Deleting " + std::to_string(args->documentIds.size()) + " documents... ";
    return ExecuteWithMessage(message, [&] {
      if (Error err = cmd->initFromArgs(*args, flags)) return err;
      return cmd->Execute(ctx);
    });
  });
}

}  // namespace pelko
