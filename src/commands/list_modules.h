#pragma once

#include <iostream>
#include <memory>

#include "base/context.h"
#include "cli/command.h"
#include "client/modules_client.h"
#include "commands/list_format.h"
#include "config/global_flags.h"

namespace pelko {

// `pelko list modules`: the extractor modules the service offers, as a table.
struct ListModulesCmd {
  std::shared_ptr<ModuleGetter> Client;
  // The -f value: the text below, or one of the formats of WriteListedItems.
  std::string Format = kListTableFormat;

  Error initFromArgs(const GlobalFlags& flags);
  // With the table format, prints "No modules found." or a table of name, id and summary on `out`;
  // nothing on failure.
  Error Execute(const Context& ctx, std::ostream& out = std::cout);
};

void ConfigureListModulesCommand(const Context& ctx, cli::Command& list, GlobalFlags& flags);

}  // namespace pelko
