#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "cli/command.h"
#include "client/read_profiles_client.h"
#include "config/global_flags.h"

namespace pelko {

struct createReadProfileArgs {
  std::string name;
  std::vector<std::string> languages;
};

// `pelko create read-profile NAME -l LANG...`: creates a read profile with the languages in the
// order given, repeats included and unchecked.
struct CreateReadProfileCmd {
  std::shared_ptr<ReadProfileCreator> Creator;
  std::string Name;
  std::vector<std::string> Languages;

  // Fails before credentials are read when no language was given.
  Error initFromArgs(const createReadProfileArgs& args, const GlobalFlags& flags);
  Error Execute(const Context& ctx);
};

void ConfigureCreateReadProfileCmd(const Context& ctx, cli::Command& create, GlobalFlags& flags);

}  // namespace pelko
