#pragma once

#include <memory>
#include <string>

#include "base/context.h"
#include "cli/command.h"
#include "client/classifiers_client.h"
#include "config/global_flags.h"

namespace pelko {

struct deleteClassifierArgs {
  std::string classifierName;
};

// `pelko delete classifier NAME`: deletes the classifier after checking that the account has
// one of exactly that name (letter case matters).
struct DeleteClassifierCmd {
  std::shared_ptr<ClassifierDeleterGetter> Client;
  std::string ClassifierName;

  Error initFromArgs(const deleteClassifierArgs& args, const GlobalFlags& flags);
  // Fails with "there is no classifier named '...'" and deletes nothing when the name is
  // unknown.
  Error Execute(const Context& ctx);
};

void ConfigureDeleteClassifierCmd(const Context& ctx, cli::Command& del, GlobalFlags& flags);

}  // namespace pelko
