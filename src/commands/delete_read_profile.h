#pragma once

#include <memory>
#include <string>

#include "base/context.h"
#include "cli/command.h"
#include "client/read_profiles_client.h"
#include "config/global_flags.h"

namespace pelko {

struct deleteReadProfileArgs {
  std::string ReadProfileName;
};

// `pelko delete read-profile NAME`: deletes the read profile after checking that the account
// has one of that name, letter case ignored; the name is sent as typed.
struct DeleteReadProfileCmd {
  std::shared_ptr<ReadProfileGetterDeleter> Client;
  std::string ReadProfileName;

  Error initFromArgs(const deleteReadProfileArgs& args, const GlobalFlags& flags);
  // Fails with "there is no read profile named '...'" and deletes nothing when the name is
  // unknown.
  Error Execute(const Context& ctx);
};

void ConfigureDeleteReadProfileCmd(const Context& ctx, cli::Command& del, GlobalFlags& flags);

}  // namespace pelko
