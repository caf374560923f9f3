/*
 * Connects the cleanup command to the deletion of earlier runs' documents. The action first builds
 * the API client and the temporary documents record from the global flags, then has Execute delete
 * and report; Execute dereferences the deleter, so it must be set by then.
 */
#include "commands/cleanup.h"

#include "client/earlier_runs_cleanup.h"
#include "commands/credentials.h"

namespace pelko {

Error CleanupCmd::initFromArgs(const GlobalFlags& flags) {
  auto client = initApiClient(flags);
  if (!client.ok()) return client.error();
  auto documents = NewTemporaryDocuments(*client);
  if (!documents.ok()) return documents.error();
  TemporaryDocuments = std::move(*documents);
  return Error();
}

Error CleanupCmd::Execute(const Context& ctx, std::ostream& out) {
  Result<int> deleted =
      CleanUpEarlierRuns(ctx, *TemporaryDocuments.Deleter, TemporaryDocuments.Directory,
                         TemporaryDocuments.Account, TemporaryDocuments.Deleter.get());
  // Returning here skips the count line, so a partly successful cleanup prints nothing on `out`.
  if (!deleted.ok()) return Error::Wrap(deleted.error(), "cleanup failed");
  out << "Deleted " << *deleted << " temporary documents left by earlier runs.\n";
  return Error();
}

void ConfigureCleanupCommand(const Context& ctx, cli::Command& app, GlobalFlags& flags) {
  auto cmd = std::make_shared<CleanupCmd>();
  app.AddCommand("cleanup", "Delete the temporary documents that earlier runs left behind.")
      .Action([ctx, cmd, &flags] {
        // The flags are captured by reference and read only now, when the action runs.
        if (Error err = cmd->initFromArgs(flags)) return err;
        return cmd->Execute(ctx);
      });
}

}  // namespace pelko
