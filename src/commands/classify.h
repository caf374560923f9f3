#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "cli/command.h"
#include "client/document.h"
#include "config/global_flags.h"
#include "services/parallel_classification_service.h"

namespace pelko {

// What the parser fills for `pelko classify`.
struct classifyArgs {
  std::string classifierName;
  std::string outputFormat;
  std::vector<std::string> filePatterns;
  std::string readProfile;
};

// `pelko classify`: the document type a named classifier picks for each of many files, as a
// table, CSV or JSON. Used on the main thread only: initWithArgs settles the inputs and builds
// the service, then Execute runs it.
struct ClassifyCmd {
  std::shared_ptr<pelko::ClassificationService> ClassificationService;
  std::vector<std::string> FilePaths;
  std::string ClassifierName;
  pelko::ReadProfileArgs ReadProfileArgs;

  // Opens the output (the -o file is created or emptied first, so it exists whatever fails
  // later), expands the patterns, refuses an input that -m would overwrite, then resolves the
  // credentials. Nothing is sent; the classifier's name is not looked up. The first failure is
  // returned unchanged.
  Error initWithArgs(const classifyArgs& args, const GlobalFlags& flags);
  // Classifies every file; the run's error comes back as "classification failed: cause".
  Error Execute(const Context& ctx);
};

void ConfigureClassifyCommand(const Context& ctx, cli::Command& app, GlobalFlags& flags);

}  // namespace pelko
