#pragma once

#include <iostream>
#include <memory>

#include "base/context.h"
#include "cli/command.h"
#include "client/document.h"
#include "commands/list_format.h"
#include "config/global_flags.h"

namespace pelko {

// `pelko list documents`: the documents stored in the account, as a table.
struct ListDocumentsCmd {
  std::shared_ptr<DocumentGetter> Client;
  // The -f value: the text below, or one of the formats of WriteListedItems.
  std::string Format = kListTableFormat;

  Error initFromArgs(const GlobalFlags& flags);
  // With the table format, prints "No documents found." or a table of id, size, type and hash on
  // `out`; nothing on failure.
  Error Execute(const Context& ctx, std::ostream& out = std::cout);
};

void ConfigureListDocumentsCmd(const Context& ctx, cli::Command& list, GlobalFlags& flags);

}  // namespace pelko
