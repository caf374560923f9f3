#pragma once

#include <memory>
#include <string>

#include "base/context.h"
#include "cli/command.h"
#include "client/extractors_client.h"
#include "config/global_flags.h"

namespace pelko {

struct deleteExtractorArgs {
  std::string extractorName;
};

// `pelko delete extractor NAME`: deletes the extractor after checking that the account has one
// of exactly that name (letter case matters).
struct DeleteExtractorCmd {
  std::shared_ptr<ExtractorDeleterGetter> Client;
  std::string ExtractorName;

  Error initFromArgs(const deleteExtractorArgs& args, const GlobalFlags& flags);
  // Fails with "there is no extractor named '...'" and deletes nothing when the name is unknown.
  Error Execute(const Context& ctx);
};

void ConfigureDeleteExtractorCmd(const Context& ctx, cli::Command& del, GlobalFlags& flags);

}  // namespace pelko
