#pragma once

#include <iostream>

#include "base/context.h"
#include "base/error.h"
#include "cli/command.h"
#include "commands/temporary_documents.h"
#include "config/global_flags.h"

namespace pelko {

// `pelko cleanup`: deletes the temporary documents that earlier runs left in the account, going
// by their ledgers (CleanUpEarlierRuns); it never touches a document that no ledger lists.
struct CleanupCmd {
  pelko::TemporaryDocuments TemporaryDocuments;

  // Resolves the credentials. Nothing is sent.
  Error initFromArgs(const GlobalFlags& flags);
  // Prints "Deleted N temporary documents left by earlier runs." on `out`, also for none, or
  // returns "cleanup failed: " and the first deletion's error.
  Error Execute(const Context& ctx, std::ostream& out = std::cout);
};

void ConfigureCleanupCommand(const Context& ctx, cli::Command& app, GlobalFlags& flags);

}  // namespace pelko
