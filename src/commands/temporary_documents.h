#pragma once

#include <iostream>
#include <memory>
#include <string>

#include "base/context.h"
#include "base/result.h"
#include "client/api_client.h"
#include "client/ledger_format.h"
#include "client/ledger_recorder.h"

namespace pelko {

// The ledger of one run's temporary documents (LedgerRecorder) and what the cleanup of earlier
// runs' ledgers needs (CleanUpEarlierRuns): the ledger directory and the account of the run, the
// built-in endpoint with the client id. Built once per run, after the credentials.
struct TemporaryDocuments {
  // The documents client's create and delete roles, keeping this process's ledger: the roles the
  // single-file operations are given.
  std::shared_ptr<LedgerRecorder> Recorder;
  // Deletions and listings that keep no ledger, for the documents of earlier runs.
  std::shared_ptr<DocumentDeleterGetter> Deleter;
  std::string Directory;
  LedgerAccount Account;
};

// Fails only when there is no ledger directory (LedgerDirectory). When the ledger cannot be made
// there, the run says so once on standard error and goes on without it.
Result<TemporaryDocuments> NewTemporaryDocuments(const ApiClient& client);

// What a processing command does before it counts the free slots, so that freed slots count:
// deletes what earlier runs of the same account left behind (CleanUpEarlierRuns, the documents of
// their lost create answers included) and, when
// anything was deleted, says "Deleted N temporary documents left by an earlier run." on `err`.
// Failures are not reported and do not stop the run: a ledger that could not be cleaned waits
// for the next run, and the run itself goes on as it would have without the ledgers.
void CleanUpBeforeRun(const Context& ctx, const TemporaryDocuments& documents,
                      std::ostream& err = std::cerr);

}  // namespace pelko
