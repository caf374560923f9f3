/*
 * Defines the command that uploads an extractor configuration file. Parsed arguments go into a
 * record shared with the action, which opens the file and gets the client in initFromArgs, then
 * sends the content in Execute. A failure in the first step ends the action before anything is
 * sent.
 */
#include "commands/upload_extractor.h"

#include "commands/credentials.h"
#include "commands/execute.h"
#include "platform/file_stream.h"

namespace pelko {

Error UploadExtractorCmd::initFromArgs(const uploadExtractorArgs& args, const GlobalFlags& flags) {
  auto file = OpenForReading(args.extractorFile);
  if (!file.ok()) return Error::New("the file '" + args.extractorFile + "' could not be found");
  // Kept in the command, since Execute reads the stream after this function has returned.
  ExtractorContent = *file;
  auto api = initApiClient(flags);
  if (!api.ok()) return api.error();
  ExtractorCreator = api->Extractors;
  ExtractorName = args.extractorName;
  return Error();
}

Error UploadExtractorCmd::Execute(const Context& ctx) {
  Error err = ExtractorCreator->Create(ctx, ExtractorName, ExtractorContent);
  // Runs after a rejection too, and err was taken beforehand, so closing does not replace the
  // result of Create.
  TryClose(ExtractorContent);
  return err;
}

void ConfigureUploadExtractorCommand(const Context& ctx, cli::Command& upload, GlobalFlags& flags) {
  auto args = std::make_shared<uploadExtractorArgs>();
  auto cmd = std::make_shared<UploadExtractorCmd>();
  cli::Command& node = upload.AddCommand("extractor", "Upload pelko extractor (.fpxlc file).");
  node.Arg("name", "The name of the new extractor.").Required().Bind(&args->extractorName);
  node.Arg("config-file", "The extraction configuration file.")
      .Required()
      .Bind(&args->extractorFile);
  // The names are read from args when the action runs, not now, because the bound values are still
  // empty while the command is being configured.
  node.Action([ctx, args, cmd, &flags] {
    return ExecuteWithMessage("Uploading extractor '" + args->extractorName + "'... ", [&] {
      if (Error err = cmd->initFromArgs(*args, flags)) return err;
      return cmd->Execute(ctx);
    });
  });
}

}  // namespace pelko
