#pragma once

#include <iostream>
#include <memory>

#include "base/context.h"
#include "cli/command.h"
#include "client/classifiers_client.h"
#include "commands/list_format.h"
#include "config/global_flags.h"

namespace pelko {

// `pelko list classifiers`: the account's classifiers, one name per line.
struct ListClassifiersCmd {
  std::shared_ptr<ClassifierGetter> Client;
  // The -f value: the text below, or one of the formats of WriteListedItems.
  std::string Format = kListTableFormat;

  Error initFromArgs(const GlobalFlags& flags);
  // With the table format, prints "No classifiers found." or the names on `out`; nothing on
  // failure.
  Error Execute(const Context& ctx, std::ostream& out = std::cout);
};

void ConfigureListClassifiersCmd(const Context& ctx, cli::Command& list, GlobalFlags& flags);

}  // namespace pelko
