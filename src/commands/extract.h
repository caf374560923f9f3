#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "cli/command.h"
#include "client/document.h"
#include "config/global_flags.h"
#include "services/parallel_extraction_service.h"

namespace pelko {

// What the parser fills for `pelko extract`.
struct extractArgs {
  std::string extractorName;
  std::string outputFormat;
  std::vector<std::string> filePatterns;
  std::string readProfile;
};

// `pelko extract`: the fields a named extractor finds in many files, as a table, CSV or JSON.
// Used on the main thread only: initWithArgs settles the inputs and builds the service, then
// Execute runs it.
struct ExtractCmd {
  std::string ExtractorName;
  std::vector<std::string> FilePaths;
  pelko::ReadProfileArgs ReadProfileArgs;
  std::shared_ptr<pelko::ExtractionService> ExtractionService;

  // Opens the output (the -o file is created or emptied first, so it exists whatever fails
  // later), expands the patterns, refuses an input that -m would overwrite, then resolves the
  // credentials. Nothing is sent; the extractor's name is not looked up. The first failure is
  // returned unchanged.
  Error initWithArgs(const extractArgs& args, const GlobalFlags& flags);
  // Extracts every file; the run's error comes back as "extraction failed: cause".
  Error Execute(const Context& ctx);
};

void ConfigureExtractCommand(const Context& ctx, cli::Command& app, GlobalFlags& flags);

}  // namespace pelko
