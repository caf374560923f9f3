#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "cli/command.h"
#include "client/document.h"
#include "config/global_flags.h"

namespace pelko {

struct deleteDocumentArgs {
  std::vector<std::string> documentIds;
  bool deleteAll = false;
};

// `pelko delete document [ID...] [--all]`: deletes the named documents, or all of them, after
// checking that every named one is stored. Deletions run one after the other and stop at the
// first failure; those done before it stay done.
struct DeleteDocumentCmd {
  std::shared_ptr<DocumentDeleterGetter> Client;
  std::vector<std::string> DocumentIDs;
  bool DeleteAll = false;

  Error initFromArgs(const deleteDocumentArgs& args, const GlobalFlags& flags);
  Error Execute(const Context& ctx);
  // The ids of the stored documents in the service's order.
  Result<std::vector<std::string>> retrieveAllDocumentIds(const Context& ctx);
  // Fails with "the following documents could not be found: ..." naming every id of
  // DocumentIDs that `allIds` lacks, in command-line order, repeats included.
  Error checkProvidedDocuments(const std::vector<std::string>& allIds) const;
};

// The argument check that wins over parse errors and help: exactly one of ids and --all.
Error checkDeleteDocumentArgs(const deleteDocumentArgs& args);

void ConfigureDeleteDocumentCmd(const Context& ctx, cli::Command& del, GlobalFlags& flags);

}  // namespace pelko
