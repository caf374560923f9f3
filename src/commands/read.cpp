/*
 * Runs text recognition over many files from one command line. ConfigureReadCommand registers the
 * flags and an action; when the action runs, initFromArgs turns the parsed values into file paths,
 * a mode, a profile and a service, and Execute hands the first three to that service. The output
 * writer moves into a progress handler, which moves into the service. Cheap local checks come
 * before the credentials, so a bad pattern or a clash of names is reported without them.
 */
#include "commands/read.h"

#include "client/file_operations.h"
#include "commands/common_flags.h"
#include "commands/credentials.h"
#include "commands/glob.h"
#include "output/sinks/output_file_names.h"
#include "output/writers/new_results_writer.h"

namespace pelko {

Error ReadCmd::initFromArgs(const ReadArgs& args, const GlobalFlags& flags) {
  // Creating the output empties it, so it must not be one of the inputs.
  if (Error err = CheckOutputFileIsNotAnInput(flags.OutputFile, flags.MultiFileOut,
                                              args.filePatterns)) {
    return err;
  }
  auto writer = NewReaderResultsWriter(flags.MultiFileOut, flags.OutputFile, args.outputFormat);
  if (!writer.ok()) return writer.error();
  auto progressHandler = newProgressHandlerFor(std::move(*writer), flags);

  // The parser admits only the three names in the format flag's Enum, and each must have an entry
  // here, since at() has no fallback.
  ReadMode = readModes().at(args.outputFormat);
  // A PDF or kldoc poured onto a terminal is unreadable and can upset it; text is fine.
  if (!IsOutputRedirected() && ReadMode != pelko::ReadMode::ReadText &&
      !flags.IsOutputSpecified()) {
    return Error::New(
        "you must use '-o' or '-m' or redirect stdout when the output file format is pdf or "
        "kldoc");
  }

  auto files = GlobMany(args.filePatterns);
  if (!files.ok()) return files.error();
  FilePaths = std::move(*files);
  if (flags.MultiFileOut) {
    // This needs real file names, so it must follow the expansion of the patterns. The suffix has
    // to match ReadCommand's outputExtension: txt gives ".ocr.txt" in both.
    if (Error err = CheckOutputsDoNotReplaceInputs(FilePaths, ".ocr." + args.outputFormat)) {
      return err;
    }
  }
  ReadProfileArgs = readProfileArgsFor(args.readProfile);

  auto client = initApiClient(flags.ClientId, flags.ClientSecret, flags.LogHttp);
  if (!client.ok()) return client.error();
  auto documents = client->Documents;
  // One documents client fills all three roles of the file reader and also serves the parallel
  // service.
  ReaderService = NewParallelReaderService(NewFileReader(documents, documents, documents),
                                           documents, std::move(progressHandler));
  return Error();
}

// ReaderService stays null until the last step of initFromArgs, so this may be called only after
// that has succeeded.
Error ReadCmd::Execute(const Context& ctx) {
  return Error::Wrap(ReaderService->ReadAll(ctx, FilePaths, ReadMode, ReadProfileArgs),
                     "read failed");
}

void ConfigureReadCommand(const Context& ctx, cli::Command& app, GlobalFlags& flags) {
  // The flags are bound to addresses inside args, and the action holds shared copies of args and
  // cmd, so both outlive this function. GlobalFlags is captured by reference and must live until
  // the action has run.
  auto args = std::make_shared<ReadArgs>();
  auto cmd = std::make_shared<ReadCmd>();
  cli::Command& read = app.AddCommand("read", "Perform OCR on a file or set of files.");
  read.Flag("format", "The output format. Allowed values: pdf, kldoc, txt [default: txt].")
      .Short('f')
      .Enum({"pdf", "kldoc", "txt"})
      .Default("txt")
      .Bind(&args->outputFormat);
  read.Flag("read-profile", "The read profile to use [default: none (english language)].")
      .Short('r')
      .Bind(&args->readProfile);
  read.Arg("files", "The files to read.").Required().Bind(&args->filePatterns);
  addFileHandlingFlagsTo(flags, read);
  read.Action([ctx, args, cmd, &flags] {
    if (Error err = cmd->initFromArgs(*args, flags)) return err;
    return cmd->Execute(ctx);
  });
}

}  // namespace pelko
