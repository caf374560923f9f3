#include "commands/processing_command.h"

#include <algorithm>

#include "commands/common_flags.h"
#include "commands/credentials.h"
#include "commands/glob.h"
#include "commands/temporary_documents.h"
#include "output/sinks/output_file_names.h"
#include "output/writers/new_results_writer.h"
#include "services/parallel_file_service.h"

namespace pelko {

namespace {

// One run of a processing command, on the main thread: prepare settles the inputs and builds the
// service, then execute runs it.
class processingRun {
 public:
  explicit processingRun(const ProcessingCommand& command) : command_(command) {}

  Error prepare(const ProcessingArgs& args, const GlobalFlags& flags) {
    // Creating the output empties it, so it must not be one of the inputs.
    if (Error err =
            CheckOutputFileIsNotAnInput(flags.OutputFile, flags.MultiFileOut, args.filePatterns)) {
      return err;
    }
    const std::string extension = command_.outputExtension(args.outputFormat);
    auto writer = NewResultsWriter(flags.MultiFileOut, flags.OutputFile, extension,
                                   command_.formatter(args.outputFormat));
    if (!writer.ok()) return writer.error();
    auto progressHandler = newProgressHandlerFor(std::move(*writer), flags);

    if (Error err = refuseTerminal(TerminalRefusal::When::kBeforeFileSelection, args, flags)) {
      return err;
    }
    auto files = GlobMany(args.filePatterns);
    if (!files.ok()) return files.error();
    filePaths_ = std::move(*files);
    if (flags.MultiFileOut) {
      if (Error err = CheckOutputsDoNotReplaceInputs(filePaths_, extension)) return err;
      RemoveAbandonedOutputs(filePaths_);
    }

    auto client = initApiClient(flags.ClientId, flags.ClientSecret, flags.LogHttp);
    if (!client.ok()) return client.error();
    if (Error err = refuseTerminal(TerminalRefusal::When::kAfterCredentials, args, flags)) {
      return err;
    }
    auto temporaryDocuments = NewTemporaryDocuments(*client);
    if (!temporaryDocuments.ok()) return temporaryDocuments.error();
    temporaryDocuments_ = std::move(*temporaryDocuments);
    // Uploads and deletions go through this run's ledger; the rest straight to the service.
    auto documents = client->Documents;
    DocumentRoles roles = AllRolesOf(documents);
    roles.creator = temporaryDocuments_.Recorder;
    roles.deleter = temporaryDocuments_.Recorder;
    service_ = std::make_unique<ParallelFileService>(command_.operation(std::move(roles), args),
                                                     command_.fileMessage, documents,
                                                     std::move(progressHandler));
    return Error();
  }

  Error execute(const Context& ctx) {
    CleanUpBeforeRun(ctx, temporaryDocuments_);
    return Error::Wrap(service_->ProcessAll(ctx, filePaths_), command_.commandMessage);
  }

 private:
  Error refuseTerminal(TerminalRefusal::When when, const ProcessingArgs& args,
                       const GlobalFlags& flags) const {
    const TerminalRefusal& refusal = command_.terminalRefusal;
    if (refusal.when != when || flags.IsOutputSpecified() || IsOutputRedirected()) {
      return Error();
    }
    const auto& refused = refusal.formats;
    if (!refused.empty() &&
        std::find(refused.begin(), refused.end(), args.outputFormat) == refused.end()) {
      return Error();
    }
    return Error::New(refusal.message);
  }

  const ProcessingCommand& command_;
  std::vector<std::string> filePaths_;
  TemporaryDocuments temporaryDocuments_;
  std::unique_ptr<ParallelFileService> service_;
};

}  // namespace

void ConfigureProcessingCommand(const ProcessingCommand& command, const Context& ctx,
                                cli::Command& parent, GlobalFlags& flags) {
  auto args = std::make_shared<ProcessingArgs>();
  cli::Command* first = nullptr;
  cli::Command* last = &parent;
  for (const auto& [word, help] : command.words) {
    last = &last->AddCommand(word, help);
    if (!first) first = last;
  }
  if (!command.formats.empty()) {
    last->Flag("format", command.formatHelp)
        .Short('f')
        .Enum(command.formats)
        .Default(command.defaultFormat)
        .Bind(&args->outputFormat);
  }
  if (command.resourceArg) {
    last->Arg(command.resourceArg, command.resourceArgHelp).Required().Bind(&args->resourceName);
  }
  last->Arg("files", "The files to read.").Required().Bind(&args->filePatterns);
  last->Flag("read-profile", "The read profile to use [default: none (english language)].")
      .Short('r')
      .Bind(&args->readProfile);
  addFileHandlingFlagsTo(flags, *first);
  last->Action([&command, ctx, args, &flags] {
    processingRun run(command);
    if (Error err = run.prepare(*args, flags)) return err;
    return run.execute(ctx);
  });
}

}  // namespace pelko
