#include "commands/create_extractor.h"

#include "base/streams.h"
#include "client/build_detailed_error_message.h"
#include "commands/credentials.h"
#include "commands/execute.h"
#include "commands/open_reason.h"
#include "net/error_checker.h"
#include "platform/file_stream.h"

namespace pelko {

Error CreateExtractorCmd::initFromModuleIdArgs(const createExtractorArgs& args,
                                               const GlobalFlags& flags) {
  auto t = std::make_shared<ExtractorTemplate>();
  t->Modules.reserve(args.moduleIds.size());
  // Only the id is filled in; the other two members stay empty. The ids \"a\", \"b\", \"a\" give
  // three modules in that order.
  for (const std::string& id : args.moduleIds) t->Modules.push_back(ModuleTemplate{id, {}, {}});
  Template = std::move(t);
  return initFromArgs(args, flags);
}

Error CreateExtractorCmd::initFromTemplateArgs(const createExtractorArgs& args,
                                               const GlobalFlags& flags) {
  const std::string& path = args.templateFilename;
  auto file = OpenForReading(path);
  if (!file.ok()) {
    return Error::New("failed to open template file '" + path +
                      "': " + OpenFailureReason(file.error(), path));
  }
  auto t = NewModulesTemplateFromJson(**file);
  // The template has been read into memory by now, so the file is closed before the parse result
  // is tested, and a malformed template does not leave it open.
  TryClose(*file);
  if (!t.ok()) return Error::Wrap(t.error(), "failed to read json template '" + path + "'");
  Template = std::make_shared<const ExtractorTemplate>(std::move(*t));
  return initFromArgs(args, flags);
}

Error CreateExtractorCmd::initFromArgs(const createExtractorArgs& args, const GlobalFlags& flags) {
  auto api = initApiClient(flags);
  if (!api.ok()) return api.error();
  Creator = api->Extractors;
  ExtractorName = args.extractorName;
  return Error();
}

Error CreateExtractorCmd::Execute(const Context& ctx) {
  Error err = Creator->CreateFromModules(ctx, ExtractorName, *Template);
  // Only the rejection itself is reported by module; a wrapped one is someone else's story.
  if (err.As<DetailedErrorResponse>() != nullptr) return buildDetailedErrorMessage(err);
  return err;
}

void ConfigureCreateExtractorCmd(const Context& ctx, cli::Command& create, GlobalFlags& flags) {
  auto args = std::make_shared<createExtractorArgs>();
  // Both sub-commands share this object and the arguments. That works because a command line
  // selects one of them, and each action calls the init method that reads its own argument: the
  // module ids or the file name.
  auto cmd = std::make_shared<CreateExtractorCmd>();
  cli::Command& extractor = create.AddCommand("extractor", "Create pelko extractor.");

  cli::Command& fromModules =
      extractor.AddCommand("from-modules", "Create pelko extractor from a set of modules.");
  fromModules.Arg("name", "The name of the new extractor.").Required().Bind(&args->extractorName);
  fromModules.Arg("module-ids", "The module ids to create the extractor from.")
      .Required()
      .Bind(&args->moduleIds);
  fromModules.Action([ctx, args, cmd, &flags] {
    return ExecuteWithMessage("Creating extractor '" + args->extractorName + "'... ", [&] {
      if (Error err = cmd->initFromModuleIdArgs(*args, flags)) return err;
      return cmd->Execute(ctx);
    });
  });

  cli::Command& fromTemplate =
      extractor.AddCommand("from-template", "The extractor template to create the extractor from.");
  fromTemplate.Arg("name", "The name of the new extractor.").Required().Bind(&args->extractorName);
  fromTemplate.Arg("template-file", "The extraction template file (json).")
      .Required()
      .Bind(&args->templateFilename);
  fromTemplate.Action([ctx, args, cmd, &flags] {
    return ExecuteWithMessage("Creating extractor '" + args->extractorName + "'... ", [&] {
      // Runs inside the callback, so a template that cannot be read is reported after the
      // "Creating extractor" message, like a failure of the service.
      if (Error err = cmd->initFromTemplateArgs(*args, flags)) return err;
      return cmd->Execute(ctx);
    });
  });
}

}  // namespace pelko
