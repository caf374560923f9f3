#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "cli/command.h"
#include "client/document.h"
#include "config/global_flags.h"
#include "services/parallel_redaction_service.h"

namespace pelko {

// What the parser fills for `pelko redact with-extractor`.
struct redactWithExtractorArgs {
  std::string extractorName;
  std::vector<std::string> filePatterns;
  std::string readProfile;
};

// `pelko redact with-extractor`: PDFs with the areas a named extractor finds blacked out. Used
// on the main thread only: initWithArgs settles the inputs and builds the service, then Execute
// runs it.
struct RedactWithExtractorCmd {
  std::string ExtractorName;
  std::vector<std::string> FilePaths;
  pelko::ReadProfileArgs ReadProfileArgs;
  std::shared_ptr<RedactWithExtractorService> RedactionService;

  // Opens the output (the -o file is created or emptied first, so it exists whatever fails
  // later), expands the patterns, refuses an input that -m would overwrite, resolves the
  // credentials, and only then refuses PDFs for a terminal. Nothing is sent. The first failure
  // is returned unchanged.
  Error initWithArgs(const redactWithExtractorArgs& args, const GlobalFlags& flags);
  // Redacts every file; the run's error comes back as "redaction failed: cause".
  Error Execute(const Context& ctx);
};

// The group `redact` with its one sub-command `with-extractor`. The output flags belong to the
// group, so they are accepted before and after `with-extractor`.
void ConfigureRedactWithExtractionCommand(const Context& ctx, cli::Command& app,
                                          GlobalFlags& flags);

}  // namespace pelko
