/*
 * Defines the command that uploads a trained classifier file. Configuring it binds the arguments
 * to a shared record; when the action runs, initFromArgs turns that record into an open file and a
 * client, and Execute sends the file. Execute relies on both, so it runs only after initFromArgs
 * succeeded.
 */
#include "commands/upload_classifier.h"

#include "commands/credentials.h"
#include "commands/execute.h"
#include "platform/file_stream.h"

namespace pelko {

Error UploadClassifierCmd::initFromArgs(const uploadClassifierArgs& args,
                                        const GlobalFlags& flags) {
  // The file is opened before the client is set up, so a wrong path is reported first, even when
  // the credentials would fail too.
  auto file = OpenForReading(args.classifierFile);
  if (!file.ok()) return Error::New("the file '" + args.classifierFile + "' could not be found");
  ClassifierContents = *file;
  ClassifierName = args.name;
  auto api = initApiClient(flags);
  if (!api.ok()) return api.error();
  Uploader = api->Classifiers;
  return Error();
}

Error UploadClassifierCmd::Execute(const Context& ctx) {
  Error err = Uploader->Upload(ctx, ClassifierName, ClassifierContents);
  // Closed whether or not the upload succeeded; the error returned is the upload's.
  TryClose(ClassifierContents);
  return err;
}

void ConfigureUploadClassifierCommand(const Context& ctx, cli::Command& upload,
                                      GlobalFlags& flags) {
  auto args = std::make_shared<uploadClassifierArgs>();
  auto cmd = std::make_shared<UploadClassifierCmd>();
  cli::Command& node = upload.AddCommand("classifier", "Upload pelko classifier (.clf file).");
  node.Arg("name", "The name of the new classifier.").Required().Bind(&args->name);
  node.Arg("classifier-file", "The trained classifier file.")
      .Required()
      .Bind(&args->classifierFile);
  // Args and cmd are held by shared pointer because the action outlives this function. The flags
  // are held by reference, so the caller must keep them alive until the action has run.
  node.Action([ctx, args, cmd, &flags] {
    return ExecuteWithMessage(
        "Creating classifier '" + args->name + "' from '" + args->classifierFile + "'... ", [&] {
          if (Error err = cmd->initFromArgs(*args, flags)) return err;
          return cmd->Execute(ctx);
        });
  });
}

}  // namespace pelko
