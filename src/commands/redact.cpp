/*
 * Redacts many PDFs using the fields of a named extractor. ConfigureRedactWithExtractionCommand
 * builds the command tree and an action, which calls initWithArgs and, if that succeeds, Execute.
 * The first settles the output, the paths, the profile, the client and the service in that order
 * and stops at the first error. The second passes the stored paths, extractor name and profile to
 * the service.
 */
#include "commands/redact.h"

#include "client/file_operations.h"
#include "commands/common_flags.h"
#include "commands/credentials.h"
#include "commands/glob.h"
#include "output/sinks/output_file_names.h"
#include "output/writers/new_results_writer.h"

namespace pelko {

Error RedactWithExtractorCmd::initWithArgs(const redactWithExtractorArgs& args,
                                           const GlobalFlags& flags) {
  // Creating the output empties it, so it must not be one of the inputs.
  if (Error err = CheckOutputFileIsNotAnInput(flags.OutputFile, flags.MultiFileOut,
                                              args.filePatterns)) {
    return err;
  }
  // Unlike the writer for read, this one takes no format, because redaction has a single kind of
  // output.
  auto writer = NewRedactResultsWriter(flags.MultiFileOut, flags.OutputFile);
  if (!writer.ok()) return writer.error();
  auto progressHandler = newProgressHandlerFor(std::move(*writer), flags);

  auto files = GlobMany(args.filePatterns);
  if (!files.ok()) return files.error();
  FilePaths = std::move(*files);
  if (flags.MultiFileOut) {
    // The suffix must stay equal to the one in RedactWithExtractorCommand. The check runs on
    // expanded paths, since a pattern such as *.pdf does not show which files it names.
    if (Error err = CheckOutputsDoNotReplaceInputs(FilePaths, ".redacted.pdf")) return err;
  }
  ReadProfileArgs = readProfileArgsFor(args.readProfile);

  auto client = initApiClient(flags.ClientId, flags.ClientSecret, flags.LogHttp);
  if (!client.ok()) return client.error();
  // A PDF poured onto a terminal is unreadable and can upset it.
  if (!IsOutputRedirected() && !flags.IsOutputSpecified()) {
    return Error::New("you must use '-o' or '-m' or redirect stdout when redacting files");
  }
  auto documents = client->Documents;
  // The same documents client fills all four roles of the redactor and is given to the parallel
  // service too.
  RedactionService =
      NewParallelRedactionService(NewFileRedactor(documents, documents, documents, documents),
                                  documents, std::move(progressHandler));
  ExtractorName = args.extractorName;
  return Error();
}

// Needs a successful initWithArgs first, because RedactionService is null until then.
Error RedactWithExtractorCmd::Execute(const Context& ctx) {
  return Error::Wrap(
      RedactionService->RedactAllWithExtractor(ctx, FilePaths, ExtractorName, ReadProfileArgs),
      "redaction failed");
}

void ConfigureRedactWithExtractionCommand(const Context& ctx, cli::Command& app,
                                          GlobalFlags& flags) {
  // The action keeps args and cmd alive through shared pointers, so the addresses bound below stay
  // valid while the parser fills them. The caller must keep flags alive for as long as the action
  // can run.
  auto args = std::make_shared<redactWithExtractorArgs>();
  auto cmd = std::make_shared<RedactWithExtractorCmd>();
  cli::Command& redact =
      app.AddCommand("redact", "Perform data redaction on a file or set of files.");
  cli::Command& withExtractor = redact.AddCommand(
      "with-extractor", "Use fields from an extractor to define areas to redact. ");
  withExtractor.Arg("extractor-name", "The name of the extractor to use.")
      .Required()
      .Bind(&args->extractorName);
  withExtractor.Arg("files", "The files to read.").Required().Bind(&args->filePatterns);
  withExtractor.Flag("read-profile", "The read profile to use [default: none (english language)].")
      .Short('r')
      .Bind(&args->readProfile);
  addFileHandlingFlagsTo(flags, redact);
  withExtractor.Action([ctx, args, cmd, &flags] {
    if (Error err = cmd->initWithArgs(*args, flags)) return err;
    return cmd->Execute(ctx);
  });
}

}  // namespace pelko
