/*
 * Sets up the ledger of a run's temporary documents and removes what earlier runs left. The first
 * function binds the directory, the account and the documents client together; the second takes
 * that bundle and runs the cleanup with it.
 */
#include "commands/temporary_documents.h"

#include "client/earlier_runs_cleanup.h"
#include "config/build_settings.h"
#include "config/ledger_directory.h"

namespace pelko {

Result<TemporaryDocuments> NewTemporaryDocuments(const ApiClient& client) {
  Result<std::string> directory = LedgerDirectory();
  if (!directory.ok()) return directory.error();
  LedgerAccount account{kApiUrl, client.ClientId};
  // Captures nothing, so it stays valid however long the recorder keeps it.
  auto warn = [](const std::string& dir, const Error& reason) {
    std::cerr << "Warning: cannot keep a ledger in " + dir + ": " + reason.Text() +
                     "; documents of a killed run will not be cleaned\n"
              << std::flush;
  };
  auto recorder = std::make_shared<LedgerRecorder>(client.Documents, client.Documents, *directory,
                                                   account, client.Documents, warn);
  // The directory and account are moved only here, after the recorder was built from them.
  return TemporaryDocuments{std::move(recorder), client.Documents, std::move(*directory),
                            std::move(account)};
}

void CleanUpBeforeRun(const Context& ctx, const TemporaryDocuments& documents, std::ostream& err) {
  // Deleter is dereferenced here, so it must not be null.
  Result<int> deleted = CleanUpEarlierRuns(ctx, *documents.Deleter, documents.Directory,
                                           documents.Account, documents.Deleter.get());
  if (deleted.has_value() && *deleted > 0) {
    err << "Deleted " << *deleted << " temporary documents left by an earlier run.\n" << std::flush;
  }
}

}  // namespace pelko
