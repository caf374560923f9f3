#pragma once

#include <iostream>
#include <memory>

#include "base/context.h"
#include "cli/command.h"
#include "client/classifiers_client.h"
#include "config/global_flags.h"

namespace pelko {

// `pelko list classifiers`: the account's classifiers, one name per line.
struct ListClassifiersCmd {
  std::shared_ptr<ClassifierGetter> Client;

  Error initFromArgs(const GlobalFlags& flags);
  // Prints "No classifiers found." or the names on `out`; nothing on failure.
  Error Execute(const Context& ctx, std::ostream& out = std::cout);
};

void ConfigureListClassifiersCmd(const Context& ctx, cli::Command& list, GlobalFlags& flags);

}  // namespace pelko
