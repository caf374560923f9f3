#include "commands/processing_command.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <optional>

#include "base/streams.h"
#include "commands/batch_report.h"
#include "commands/common_flags.h"
#include "commands/credentials.h"
#include "commands/input_list.h"
#include "commands/standard_output.h"
#include "commands/temporary_documents.h"
#include "files/glob.h"
#include "output/sinks/output_file_names.h"
#include "output/writers/in_order_results_writer.h"
#include "output/writers/new_results_writer.h"
#include "platform/file_utils.h"
#include "platform/interrupt.h"
#include "services/parallel_file_service.h"

namespace pelko {

namespace {

using Clock = std::chrono::steady_clock;

// What the process will exit with (main): 1 for a reported error, else what a stop signal asked
// for.
int exitStatusOf(const Error& err) {
  return !err || err.RootCause().SameAs(ErrCanceled()) ? StopExitStatus() : 1;
}

// One run of a processing command, on the main thread: prepare settles the inputs and builds the
// service, then execute runs it (or, for a dry run, shows the plan); finish leaves the records
// the batch flags ask for.
class processingRun {
 public:
  processingRun(const ProcessingCommand& command, const BatchFlags& batch)
      : command_(command), batch_(batch), began_(Clock::now()) {}

  Error prepare(const Context& ctx, const ProcessingArgs& args, const GlobalFlags& flags) {
    // Creating the output empties it, so it must not be one of the inputs.
    if (Error err =
            CheckOutputFileIsNotAnInput(flags.OutputFile, flags.MultiFileOut, args.filePatterns)) {
      return err;
    }
    extension_ = command_.outputExtension(args.outputFormat);
    std::unique_ptr<ResultsWriter> writer;
    if (!batch_.dryRun) {
      auto made = NewResultsWriter(flags.MultiFileOut, flags.OutputFile, extension_,
                                   command_.formatter(args.outputFormat), batch_.outputDir);
      if (!made.ok()) return made.error();
      writer = std::move(*made);
    }

    if (Error err = refuseTerminal(TerminalRefusal::When::kBeforeFileSelection, args, flags)) {
      return err;
    }
    if (Error err = listInputs(args)) return err;
    if (flags.MultiFileOut) {
      if (!batch_.outputDir.empty()) {
        if (Error err = CheckInputsBelowCurrentDirectory(inputs_)) return err;
      }
      if (Error err = CheckOutputsDoNotReplaceInputs(inputs_, extension_, batch_.outputDir)) {
        return err;
      }
    }
    skipped_.assign(inputs_.size(), false);
    for (size_t i = 0; i < inputs_.size(); ++i) {
      skipped_[i] = batch_.skipExisting && IsOutputUpToDate(inputs_[i], outputOf(i, flags));
      if (!skipped_[i]) filePaths_.push_back(inputs_[i]);
    }

    auto client = initApiClient(flags.ClientId, flags.ClientSecret, flags.LogHttp);
    if (!client.ok()) return client.error();
    if (Error err = refuseTerminal(TerminalRefusal::When::kAfterCredentials, args, flags)) {
      return err;
    }
    if (batch_.dryRun) {
      Result<int> slots = GetFreeDocSlots(ctx, *client->Documents, TotalDocumentSlots);
      if (!slots.ok()) return Error::Wrap(slots.error(), command_.commandMessage);
      freeSlots_ = *slots;
      return Error();
    }

    if (flags.MultiFileOut) {
      std::vector<std::string> outputs;
      for (size_t i = 0; i < inputs_.size(); ++i) outputs.push_back(outputOf(i, flags));
      RemoveAbandonedOutputs(outputs);
    }
    if (batch_.keepOrder && !flags.MultiFileOut) {
      auto inOrder = std::make_unique<InOrderResultsWriter>(std::move(writer), filePaths_);
      inOrder_ = inOrder.get();
      writer = std::move(inOrder);
    }
    auto progressHandler = newProgressHandlerFor(std::move(writer), flags, batch_.keepGoing);
    auto temporaryDocuments = NewTemporaryDocuments(*client);
    if (!temporaryDocuments.ok()) return temporaryDocuments.error();
    temporaryDocuments_ = std::move(*temporaryDocuments);
    // Uploads and deletions go through this run's ledger; the rest straight to the service.
    auto documents = client->Documents;
    DocumentRoles roles = AllRolesOf(documents);
    roles.creator = temporaryDocuments_.Recorder;
    roles.deleter = temporaryDocuments_.Recorder;
    roles.documentCtx = documentGrace_.emplace(ctx, kDocumentGrace).ctx();
    service_ = std::make_unique<ParallelFileService>(command_.operation(std::move(roles), args),
                                                     command_.fileMessage, documents,
                                                     std::move(progressHandler));
    service_->Configure({batch_.keepGoing, batch_.workerCount()});
    return Error();
  }

  Error execute(const Context& ctx, const GlobalFlags& flags) {
    if (batch_.dryRun) return showPlan(flags);
    CleanUpBeforeRun(ctx, temporaryDocuments_);
    Error err =
        Error::Wrap(service_->ProcessAll(ctx, filePaths_, &outcomes_), command_.commandMessage);
    const auto skipped = std::count(skipped_.begin(), skipped_.end(), true);
    if (skipped > 0) {
      std::cerr << "Skipped " << skipped << " files whose output is up to date.\n" << std::flush;
    }
    return err;
  }

  // Writes the failed list and the summary of a run that got as far as its list of inputs, and
  // returns the run's error, or the first failure to write them when the run succeeded.
  Error finish(const Error& runErr, const GlobalFlags& flags) {
    if (!inputsListed_ || batch_.dryRun) return runErr;
    if (batch_.failedList.empty() && batch_.summaryJson.empty()) return runErr;
    std::vector<InputRecord> records = recordsOf(flags);
    Error reportErr;
    if (!batch_.failedList.empty()) {
      reportErr = ReplaceFile(batch_.failedList, FailedListText(records, batch_.nullSeparated),
                              NewFileMode());
    }
    if (!batch_.summaryJson.empty()) {
      auto duration = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began_);
      std::string command;
      for (const auto& [word, help] : command_.words)
        command += (command.empty() ? "" : " ") + std::string(word);
      Error err = ReplaceFile(batch_.summaryJson,
                              SummaryJsonText(command, exitStatusOf(runErr), duration, records),
                              NewFileMode());
      if (!reportErr) reportErr = err;
    }
    return runErr ? runErr : reportErr;
  }

 private:
  Error listInputs(const ProcessingArgs& args) {
    auto files = GlobMany(args.filePatterns);
    if (!files.ok()) return files.error();
    inputs_ = std::move(*files);
    if (!batch_.fromList.empty()) {
      auto listed = ReadInputList(batch_.fromList, batch_.nullSeparated);
      if (!listed.ok()) return listed.error();
      inputs_.insert(inputs_.end(), listed->begin(), listed->end());
    }
    inputsListed_ = true;
    return Error();
  }

  // Where input `i`'s result goes: its own file with -m, the -o file, or "" for standard output.
  std::string outputOf(size_t i, const GlobalFlags& flags) const {
    if (flags.MultiFileOut) return OutputFileFor(inputs_[i], extension_, batch_.outputDir);
    if (flags.OutputFile == "-") return "";
    return flags.OutputFile;
  }

  Error showPlan(const GlobalFlags& flags) const {
    std::string plan;
    for (size_t i = 0; i < inputs_.size(); ++i) {
      std::string output = outputOf(i, flags);
      if (skipped_[i]) {
        output = "skipped (output up to date)";
      } else if (output.empty()) {
        output = "standard output";
      }
      plan += inputs_[i] + " -> " + output + "\n";
    }
    const int files = static_cast<int>(filePaths_.size());
    const int workers = std::min({batch_.workerCount(), freeSlots_, files});
    plan += "Would process " + std::to_string(files) + " files, " + std::to_string(workers) +
            " at a time (" + std::to_string(freeSlots_) + " free document slots).\n";
    std::cout << plan;
    return FlushStandardOutput();
  }

  std::vector<InputRecord> recordsOf(const GlobalFlags& flags) const {
    std::vector<InputRecord> records(inputs_.size());
    size_t run = 0;
    for (size_t i = 0; i < inputs_.size(); ++i) {
      InputRecord& record = records[i];
      record.input = inputs_[i];
      if (i < skipped_.size() && skipped_[i]) {
        record.status = InputRecord::Status::kSkipped;
        continue;
      }
      if (run >= outcomes_.size()) continue;  // the run never started: not started
      const size_t place = run++;
      const FileOutcome& outcome = outcomes_[place];
      record.err = outcome.err;
      record.duration = outcome.duration;
      switch (outcome.status) {
        case FileOutcome::Status::kOk:
          // A result held for its turn when the run stopped was never written.
          if (inOrder_ && place >= inOrder_->PlacesPassedOn()) {
            record.status = InputRecord::Status::kCancelled;
            break;
          }
          record.status = InputRecord::Status::kOk;
          record.output = outputOf(i, flags);
          break;
        case FileOutcome::Status::kFailed:
          record.status = InputRecord::Status::kFailed;
          break;
        case FileOutcome::Status::kCancelled:
          record.status = InputRecord::Status::kCancelled;
          break;
        case FileOutcome::Status::kNotStarted:
          record.status = InputRecord::Status::kNotStarted;
          break;
      }
    }
    return records;
  }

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
  const BatchFlags& batch_;
  const Clock::time_point began_;
  std::string extension_;
  std::vector<std::string> inputs_;  // every input, in list order, skipped ones included
  bool inputsListed_ = false;
  std::vector<bool> skipped_;           // per input
  std::vector<std::string> filePaths_;  // the inputs the run processes
  std::vector<FileOutcome> outcomes_;   // per file of filePaths_, once run
  int freeSlots_ = 0;
  TemporaryDocuments temporaryDocuments_;
  // Uploads and deletions of temporary documents outlive a stop by kDocumentGrace.
  std::optional<GraceContext> documentGrace_;
  InOrderResultsWriter* inOrder_ = nullptr;  // with --keep-order, owned by service_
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
  // Optional for the parser, since --from-list may name the files instead.
  last->Arg("files", "The files to read.").Bind(&args->filePatterns);
  last->Validate([args] {
    if (!args->filePatterns.empty() || !args->batch.fromList.empty()) return Error();
    return Error::New("required argument 'files' not provided");
  });
  last->Flag("read-profile", "The read profile to use [default: none (english language)].")
      .Short('r')
      .Bind(&args->readProfile);
  addFileHandlingFlagsTo(flags, *first);
  addBatchFlagsTo(args->batch, flags, *first);
  last->Action([&command, ctx, args, &flags] {
    processingRun run(command, args->batch);
    Error err = run.prepare(ctx, *args, flags);
    if (!err) err = run.execute(ctx, flags);
    return run.finish(err, flags);
  });
}

}  // namespace pelko
