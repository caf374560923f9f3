#include "commands/create_extractor_template.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "commands/credentials.h"
#include "platform/file_stream.h"

namespace pelko {

Error CreateExtractorTemplateCmd::initFromArgs(const createExtractorTemplateArgs& args,
                                               const GlobalFlags& flags) {
  ModuleIds = args.moduleIds;
  auto api = initApiClient(flags);
  if (!api.ok()) return api.error();
  Client = api->Modules;
  if (args.outputFile.empty()) {
    Output = StandardOutput();
    return Error();
  }
  auto file = CreateFile(args.outputFile, 0666);
  if (!file.ok()) return file.error();
  Output = *file;
  return Error();
}

Result<std::vector<Module>> CreateExtractorTemplateCmd::getSpecifiedModules(
    const ModuleList& modules) const {
  std::vector<Module> found;
  std::vector<std::string> missing;
  // Goes through all the ids before failing, so one message names every missing one: with \"x\"
  // and \"y\" unknown, it ends in \"x, y\". An id given twice is found, or reported, twice.
  for (const std::string& id : ModuleIds) {
    if (const Module* m = modules.Find(id)) {
      found.push_back(*m);
    } else {
      missing.push_back(id);
    }
  }
  if (!missing.empty()) {
    return Error::New(
        fmt::format("the following modules could not be found: {}", fmt::join(missing, ", ")));
  }
  return found;
}

ExtractorTemplate CreateExtractorTemplateCmd::buildExtractorTemplateFor(
    const std::vector<Module>& modules) {
  ExtractorTemplate t;
  t.Modules.reserve(modules.size());
  for (const Module& m : modules) {
    ModuleTemplate& mt = t.Modules.emplace_back();
    mt.ID = m.ID;
    for (const ModuleParameter& p : m.Parameters) {
      // Optional parameters are left out. A module with a required \"p\" and an optional \"q\"
      // gets the single argument \"p\" with an empty value, for the user to fill in.
      if (p.Required) mt.Arguments[p.ID] = "";
    }
  }
  return t;
}

Error CreateExtractorTemplateCmd::Execute(const Context& ctx) {
  auto modules = Client->GetAll(ctx);
  if (!modules.ok()) return modules.error();
  auto specified = getSpecifiedModules(*modules);
  if (!specified.ok()) return specified.error();
  const std::string json = ExtractorTemplateJson(buildExtractorTemplateFor(*specified), true);
  return Output->Write(json).error();
}

void ConfigureCreateExtractorTemplateCmd(const Context& ctx, cli::Command& create,
                                         GlobalFlags& flags) {
  auto args = std::make_shared<createExtractorTemplateArgs>();
  auto cmd = std::make_shared<CreateExtractorTemplateCmd>();
  cli::Command& node = create.AddCommand(
      "extractor-template", "Create an extractor template from the provided module ids.");
  node.Arg("module-ids", "The module IDs to include in the template")
      .Required()
      .Bind(&args->moduleIds);
  node.Flag("output-file", "Write all results to the specified file")
      .Short('o')
      .PlaceHolder("file")
      .Bind(&args->outputFile);
  node.Action([ctx, args, cmd, &flags] {
    if (Error err = cmd->initFromArgs(*args, flags)) return err;
    return cmd->Execute(ctx);
  });
}

}  // namespace pelko
