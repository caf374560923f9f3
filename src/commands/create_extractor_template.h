#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "base/streams.h"
#include "cli/command.h"
#include "client/extractor_template.h"
#include "client/modules_client.h"
#include "config/global_flags.h"

namespace pelko {

struct createExtractorTemplateArgs {
  std::vector<std::string> moduleIds;
  std::string outputFile;
};

// `pelko create extractor-template MODULE-ID... [-o FILE]`: writes a template for the modules,
// with an empty value for every parameter a module requires, to standard output or FILE.
struct CreateExtractorTemplateCmd {
  std::shared_ptr<ModuleGetter> Client;
  std::vector<std::string> ModuleIds;
  // Standard output or the -o file, created (and emptied) by initFromArgs, before anything is
  // fetched; left open until the process ends.
  std::shared_ptr<Writer> Output;

  Error initFromArgs(const createExtractorTemplateArgs& args, const GlobalFlags& flags);
  // Writes nothing unless every module id is known; the template goes out in one write.
  Error Execute(const Context& ctx);
  // Copies of the modules named by ModuleIds, in that order, found ignoring letter case; fails
  // with "the following modules could not be found: ..." naming the missing ids as typed.
  Result<std::vector<Module>> getSpecifiedModules(const ModuleList& modules) const;
  // One module template per module, with its required parameters set to "".
  static ExtractorTemplate buildExtractorTemplateFor(const std::vector<Module>& modules);
};

void ConfigureCreateExtractorTemplateCmd(const Context& ctx, cli::Command& create,
                                         GlobalFlags& flags);

}  // namespace pelko
