#pragma once

#include <iostream>
#include <memory>

#include "base/context.h"
#include "cli/command.h"
#include "client/extractors_client.h"
#include "commands/list_format.h"
#include "config/global_flags.h"

namespace pelko {

// `pelko list extractors`: the account's extractors, one name per line.
struct ListExtractorsCmd {
  std::shared_ptr<ExtractorGetter> Client;
  // The -f value: the text below, or one of the formats of WriteListedItems.
  std::string Format = kListTableFormat;

  Error initFromArgs(const GlobalFlags& flags);
  // With the table format, prints "No extractors found." or the names on `out`; nothing on failure.
  Error Execute(const Context& ctx, std::ostream& out = std::cout);
};

void ConfigureListExtractorsCmd(const Context& ctx, cli::Command& list, GlobalFlags& flags);

}  // namespace pelko
