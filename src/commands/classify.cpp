/*
 * Wires up the classify command and runs it. The parser fills classifyArgs and GlobalFlags; the
 * action then calls initWithArgs, which checks the inputs, opens the output and builds the
 * service, and calls Execute only if that succeeded. The service is given a progress handler that
 * holds the results writer.
 */
#include "commands/classify.h"

#include "client/file_operations.h"
#include "commands/common_flags.h"
#include "commands/credentials.h"
#include "commands/glob.h"
#include "output/sinks/output_file_names.h"
#include "output/writers/new_results_writer.h"

namespace pelko {

Error ClassifyCmd::initWithArgs(const classifyArgs& args, const GlobalFlags& flags) {
  // Creating the output empties it, so it must not be one of the inputs.
  if (Error err = CheckOutputFileIsNotAnInput(flags.OutputFile, flags.MultiFileOut,
                                              args.filePatterns)) {
    return err;
  }
  auto writer =
      NewClassificationResultsWriter(flags.MultiFileOut, flags.OutputFile, args.outputFormat);
  if (!writer.ok()) return writer.error();
  auto progressHandler = newProgressHandlerFor(std::move(*writer), flags);

  auto files = GlobMany(args.filePatterns);
  if (!files.ok()) return files.error();
  FilePaths = std::move(*files);
  // With -m each input has an output of its own, so this check needs the expanded file names, not
  // the patterns. With --format json the suffix passed is ".json".
  if (flags.MultiFileOut) {
    if (Error err = CheckOutputsDoNotReplaceInputs(FilePaths, "." + args.outputFormat)) {
      return err;
    }
  }
  ReadProfileArgs = readProfileArgsFor(args.readProfile);

  auto client = initApiClient(flags.ClientId, flags.ClientSecret, flags.LogHttp);
  if (!client.ok()) return client.error();
  auto documents = client->Documents;
  // One documents client fills three roles in the classifier and a further one in the service.
  ClassificationService = NewParallelClassificationService(
      NewFileClassifier(documents, documents, documents), documents, std::move(progressHandler));
  ClassifierName = args.classifierName;
  return Error();
}

Error ClassifyCmd::Execute(const Context& ctx) {
  return Error::Wrap(
      ClassificationService->ClassifyAll(ctx, FilePaths, ClassifierName, ReadProfileArgs),
      "classification failed");
}

void ConfigureClassifyCommand(const Context& ctx, cli::Command& app, GlobalFlags& flags) {
  // Shared with the action, which runs after this function has returned; before that the parser
  // writes through the pointers bound below. `flags` is held by reference only and must outlive
  // the parse and the run.
  auto args = std::make_shared<classifyArgs>();
  auto cmd = std::make_shared<ClassifyCmd>();
  cli::Command& classify =
      app.AddCommand("classify", "Perform content classification on a file or set of files.");
  classify
      .Flag("format",
            "The output format. Allowed values: table, csv, json, jsonl [default: table].")
      .Short('f')
      .Enum({"table", "csv", "json", "jsonl"})
      .Default("table")
      .Bind(&args->outputFormat);
  classify.Arg("classifier-name", "The name of the classifier to use.")
      .Required()
      .Bind(&args->classifierName);
  classify.Arg("files", "The files to read.").Required().Bind(&args->filePatterns);
  classify.Flag("read-profile", "The read profile to use [default: none (english language)].")
      .Short('r')
      .Bind(&args->readProfile);
  addFileHandlingFlagsTo(flags, classify);
  classify.Action([ctx, args, cmd, &flags] {
    if (Error err = cmd->initWithArgs(*args, flags)) return err;
    return cmd->Execute(ctx);
  });
}

}  // namespace pelko
