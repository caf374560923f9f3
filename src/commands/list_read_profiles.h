#pragma once

#include <iostream>
#include <memory>

#include "base/context.h"
#include "cli/command.h"
#include "client/read_profiles_client.h"
#include "commands/list_format.h"
#include "config/global_flags.h"

namespace pelko {

// `pelko list read-profiles`: the account's read profiles and their languages, as a table.
struct ListReadProfilesCmd {
  std::shared_ptr<ReadProfileGetter> Client;
  // The -f value: the text below, or one of the formats of WriteListedItems.
  std::string Format = kListTableFormat;

  Error initFromArgs(const GlobalFlags& flags);
  // With the table format, prints "No read-profiles found." or a table of name and languages on
  // `out`; nothing on failure.
  Error Execute(const Context& ctx, std::ostream& out = std::cout);
};

void ConfigureListReadProfilesCmd(const Context& ctx, cli::Command& list, GlobalFlags& flags);

}  // namespace pelko
