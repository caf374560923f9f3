/*
 * Creates a classifier from a zip of samples and removes it again if training fails. initFromArgs
 * opens the archive and fills in the client roles; Execute then creates, trains and closes, in
 * that order. The two run one after the other inside a single progress message, so a failure of
 * either is the outcome of that message.
 */
#include "commands/create_classifier.h"

#include "commands/credentials.h"
#include "commands/execute.h"
#include "commands/open_reason.h"
#include "platform/file_stream.h"

namespace pelko {

Error CreateClassifierCmd::initFromArgs(const createClassifierArgs& args,
                                        const GlobalFlags& flags) {
  const std::string& path = args.samplesArchiveFilename;
  // Opened first, so a mistyped path is reported without any credentials being needed.
  auto archive = OpenForReading(path);
  if (!archive.ok()) {
    return Error::New("failed to open samples archive '" + path +
                      "': " + OpenFailureReason(archive.error(), path));
  }
  SamplesArchive = *archive;
  auto api = initApiClient(flags);
  if (!api.ok()) return api.error();
  // One client object plays all three roles; they are separate fields so that each can be replaced
  // on its own.
  Creator = api->Classifiers;
  Deleter = api->Classifiers;
  Trainer = api->Classifiers;
  ClassifierName = args.classifierName;
  return Error();
}

Error CreateClassifierCmd::Execute(const Context& ctx) {
  Error err = Creator->Create(ctx, ClassifierName);
  // When creation fails, neither training nor deletion is tried. A classifier that already had
  // this name is therefore not deleted by this run.
  if (!err) {
    err = Trainer->Train(ctx, ClassifierName, SamplesArchive);
    // The outcome of the clean-up is deliberately ignored: the training error is what the user
    // needs to see.
    if (err) (void)Deleter->Delete(ctx, ClassifierName);
  }
  // Reached on success and on both kinds of failure; an early return above would skip it.
  TryClose(SamplesArchive);
  return err;
}

void ConfigureCreateClassifierCmd(const Context& ctx, cli::Command& create, GlobalFlags& flags) {
  auto args = std::make_shared<createClassifierArgs>();
  auto cmd = std::make_shared<CreateClassifierCmd>();
  cli::Command& node =
      create.AddCommand("classifier", "Create pelko classifier from a set of samples.");
  node.Arg("name", "The name of the new classifier.").Required().Bind(&args->classifierName);
  node.Arg("samples-zip", "The zip file containing training samples.")
      .Required()
      .Bind(&args->samplesArchiveFilename);
  node.Action([ctx, args, cmd, &flags] {
    // The arguments are read when the action runs, after parsing has filled them; at declaration
    // time the name is still empty.
    return ExecuteWithMessage("Creating classifier '" + args->classifierName + "'... ", [&] {
      if (Error err = cmd->initFromArgs(*args, flags)) return err;
      return cmd->Execute(ctx);
    });
  });
}

}  // namespace pelko
