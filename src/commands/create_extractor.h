#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "cli/command.h"
#include "client/extractor_template.h"
#include "client/extractors_client.h"
#include "config/global_flags.h"

namespace pelko {

// Shared by `create extractor from-modules` and `create extractor from-template`.
struct createExtractorArgs {
  std::string extractorName;
  std::vector<std::string> moduleIds;
  std::string templateFilename;
};

// `pelko create extractor from-modules|from-template`: creates an extractor from a template,
// made from module ids or read from a file. A definition the service rejects with a
// problem-details body is reported by module (buildDetailedErrorMessage).
struct CreateExtractorCmd {
  std::shared_ptr<ExtractorCreator> Creator;
  std::string ExtractorName;
  std::shared_ptr<const ExtractorTemplate> Template;

  // One module per id as typed, repeats kept, unchecked against the service's modules.
  Error initFromModuleIdArgs(const createExtractorArgs& args, const GlobalFlags& flags);
  // Reads the template file before credentials are read; its content is passed on unchecked.
  Error initFromTemplateArgs(const createExtractorArgs& args, const GlobalFlags& flags);
  Error initFromArgs(const createExtractorArgs& args, const GlobalFlags& flags);
  Error Execute(const Context& ctx);
};

void ConfigureCreateExtractorCmd(const Context& ctx, cli::Command& create, GlobalFlags& flags);

}  // namespace pelko
