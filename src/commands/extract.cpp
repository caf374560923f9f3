/*
 * Registers the extract command, prepares its run and starts it. initWithArgs opens the output,
 * expands the file patterns and builds the extraction service around a progress handler that owns
 * the results writer; Execute then hands the service the files, extractor name and read profile.
 * The steps of initWithArgs are ordered so that inputs are checked against the output before
 * anything is created.
 */
#include "commands/extract.h"

#include "client/file_operations.h"
#include "commands/common_flags.h"
#include "commands/credentials.h"
#include "commands/glob.h"
#include "output/sinks/output_file_names.h"
#include "output/writers/new_results_writer.h"

namespace pelko {

Error ExtractCmd::initWithArgs(const extractArgs& args, const GlobalFlags& flags) {
  // Creating the output empties it, so it must not be one of the inputs.
  if (Error err = CheckOutputFileIsNotAnInput(flags.OutputFile, flags.MultiFileOut,
                                              args.filePatterns)) {
    return err;
  }
  auto writer = NewExtractionResultsWriter(flags.MultiFileOut, flags.OutputFile, args.outputFormat);
  if (!writer.ok()) return writer.error();
  // The handler takes over the writer and is itself moved into the service below, so neither local
  // may be used after its move.
  auto progressHandler = newProgressHandlerFor(std::move(*writer), flags);

  auto files = GlobMany(args.filePatterns);
  if (!files.ok()) return files.error();
  FilePaths = std::move(*files);
  // Has to wait for GlobMany, since the check needs the actual paths and not the patterns. Format
  // "csv" is passed as the suffix ".csv".
  if (flags.MultiFileOut) {
    if (Error err = CheckOutputsDoNotReplaceInputs(FilePaths, "." + args.outputFormat)) {
      return err;
    }
  }
  ReadProfileArgs = readProfileArgsFor(args.readProfile);

  auto client = initApiClient(flags.ClientId, flags.ClientSecret, flags.LogHttp);
  if (!client.ok()) return client.error();
  auto documents = client->Documents;
  // One documents client fills all three roles of the file extractor and also serves the service
  // directly.
  ExtractionService = NewParallelExtractionService(
      NewFileExtractor(documents, documents, documents), documents, std::move(progressHandler));
  ExtractorName = args.extractorName;
  return Error();
}

Error ExtractCmd::Execute(const Context& ctx) {
  // Wrapping keeps the root cause, which lets ReportError still recognise a cancelled run.
  return Error::Wrap(ExtractionService->ExtractAll(ctx, FilePaths, ExtractorName, ReadProfileArgs),
                     "extraction failed");
}

void ConfigureExtractCommand(const Context& ctx, cli::Command& app, GlobalFlags& flags) {
  auto args = std::make_shared<extractArgs>();
  auto cmd = std::make_shared<ExtractCmd>();
  cli::Command& extract =
      app.AddCommand("extract", "Perform data extraction on a file or set of files.");
  extract
      .Flag("format",
            "The output format. Allowed values: table, csv, json, jsonl [default: table].")
      .Short('f')
      .Enum({"table", "csv", "json", "jsonl"})
      .Default("table")
      .Bind(&args->outputFormat);
  extract.Arg("extractor-name", "The name of the extractor to use.")
      .Required()
      .Bind(&args->extractorName);
  extract.Arg("files", "The files to read.").Required().Bind(&args->filePatterns);
  extract.Flag("read-profile", "The read profile to use [default: none (english language)].")
      .Short('r')
      .Bind(&args->readProfile);
  addFileHandlingFlagsTo(flags, extract);
  // Unlike the delete commands, this action has no ExecuteWithMessage frame; the service is given
  // its own progress handler.
  extract.Action([ctx, args, cmd, &flags] {
    if (Error err = cmd->initWithArgs(*args, flags)) return err;
    return cmd->Execute(ctx);
  });
}

}  // namespace pelko
