#include "commands/processing_command.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "base/streams.h"
#include "commands/batch_report.h"
#include "commands/common_flags.h"
#include "commands/credentials.h"
#include "commands/dry_run_checks.h"
#include "commands/input_list.h"
#include "commands/report_files.h"
#include "commands/shard.h"
#include "commands/standard_output.h"
#include "commands/temporary_documents.h"
#include "files/glob.h"
#include "output/sinks/output_file_names.h"
#include "output/sinks/output_spool.h"
#include "output/sinks/shared_outputs.h"
#include "output/writers/in_order_results_writer.h"
#include "output/writers/new_results_writer.h"
#include "output/writers/recording_results_writer.h"
#include "platform/file_utils.h"
#include "platform/interrupt.h"
#include "services/parallel_file_service.h"
#include "services/run_level_failure.h"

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
class ProcessingRun {
 public:
  ProcessingRun(const ProcessingCommand& command, const OutputFlags& output,
                const BatchFlags& batch, ApiClientMaker newClient)
      : command_(command),
        output_(output),
        batch_(batch),
        newClient_(std::move(newClient)),
        began_(Clock::now()) {}

  Error prepare(const Context& ctx, const ProcessingArgs& args, const GlobalFlags& flags) {
    // Creating the output empties it, so it must not be one of the inputs.
    if (Error err = CheckOutputFileIsNotAnInput(output_.OutputFile, output_.MultiFileOut,
                                                args.filePatterns)) {
      return err;
    }
    format_ = &FindFormat(command_.formats, args.outputFormat);
    extension_ = format_->extension;
    // The inputs are listed before the -o file is created or emptied, so that what would destroy
    // a file is refused while every file is still as it was. A listing error waits its turn
    // behind the -o file's own error and the terminal rule.
    Error listErr = listInputs(args);
    if (!listErr) {
      if (Error err = checkOutputsAreSafe()) return err;
    }
    std::unique_ptr<ResultsWriter> writer;
    if (!batch_.dryRun) {
      auto made = NewResultsWriter(output_.MultiFileOut, output_.OutputFile, extension_,
                                   format_->formatter(), batch_.outputDir);
      if (!made.ok()) return made.error();
      writer = std::move(*made);
    }

    if (Error err = refuseTerminal(TerminalRefusal::When::kBeforeFileSelection)) {
      return err;
    }
    if (listErr) return listErr;
    inputsListed_ = true;
    if (output_.MultiFileOut) {
      if (!batch_.outputDir.empty()) {
        if (Error err = CheckInputsBelowCurrentDirectory(inputs_)) return err;
      }
      if (Error err = CheckOutputsDoNotReplaceInputs(inputs_, extension_, batch_.outputDir)) {
        return err;
      }
    }
    skipped_.assign(inputs_.size(), false);
    for (size_t i = 0; i < inputs_.size(); ++i) {
      skipped_[i] = batch_.skipExisting && IsOutputUpToDate(inputs_[i], outputOf(i));
      if (!skipped_[i]) filePaths_.push_back(inputs_[i]);
    }
    if (output_.MultiFileOut) findSharedOutputs();

    auto client = newClient_ ? newClient_(flags) : initApiClient(flags);
    if (!client.ok()) return client.error();
    if (Error err = refuseTerminal(TerminalRefusal::When::kAfterCredentials)) {
      return err;
    }
    if (batch_.dryRun) {
      Result<int> slots = GetFreeDocSlots(ctx, *client->Documents, TotalDocumentSlots);
      if (!slots.ok()) return Error::Wrap(slots.error(), command_.commandMessage);
      freeSlots_ = *slots;
      return Error::Wrap(checkNamedResources(ctx, *client, args), command_.commandMessage);
    }

    if (output_.MultiFileOut) {
      std::vector<std::string> outputs;
      for (size_t i = 0; i < inputs_.size(); ++i) outputs.push_back(outputOf(i));
      RemoveAbandonedOutputs(outputs);
    }
    if (!sharedOutputs_.empty()) {
      auto recording = std::make_unique<RecordingResultsWriter>(std::move(writer));
      recording_ = recording.get();
      writer = std::move(recording);
    }
    if (batch_.keepOrder && !output_.MultiFileOut) {
      auto inOrder = std::make_unique<InOrderResultsWriter>(std::move(writer), filePaths_);
      inOrder_ = inOrder.get();
      writer = std::move(inOrder);
    }
    auto progressHandler = newProgressHandlerFor(std::move(writer), output_, batch_.keepGoing);
    auto temporaryDocuments = NewTemporaryDocuments(*client);
    if (!temporaryDocuments.ok()) return temporaryDocuments.error();
    temporaryDocuments_ = std::move(*temporaryDocuments);
    // Uploads, deletions and the free-slot count go through this run's ledger; the rest straight
    // to the service.
    DocumentRoles roles = AllRolesOf(client->Documents);
    roles.creator = temporaryDocuments_.Recorder;
    roles.deleter = temporaryDocuments_.Recorder;
    roles.documentCtx = documentGrace_.emplace(ctx, kDocumentGrace).ctx();
    service_ = std::make_unique<ParallelFileService>(
        command_.operation(std::move(roles), args), command_.fileMessage,
        temporaryDocuments_.Recorder, std::move(progressHandler));
    ParallelFileService::Settings settings{
        .keepGoing = batch_.keepGoing,
        .maxWorkers = batch_.workerCount(),
        .failsEveryFile = runLevelFailures(ctx, std::move(*client), args),
        .waitForSlots = batch_.waitForSlots};
    if (output_.MultiFileOut) {
      // A large result arrives straight into its output's own temporary file.
      settings.spoolFor = [extension = extension_,
                           outputDir = batch_.outputDir](const std::string& fileName) {
        return std::make_shared<OutputSpool>(OutputFileFor(fileName, extension, outputDir),
                                             !outputDir.empty());
      };
    }
    service_->Configure(std::move(settings));
    return Error();
  }

  Error execute(const Context& ctx) {
    if (batch_.dryRun) return showPlan();
    warnOfSharedOutputs();
    CleanUpBeforeRun(ctx, temporaryDocuments_);
    Error err = Error::Wrap(service_->ProcessAll(ctx.WithSpool(spoolFor()), filePaths_, &outcomes_),
                            command_.commandMessage);
    // The documents of lost create answers go before the run ends, interrupted or not (then within
    // the documents' grace); a ledger that cannot be settled now waits for the next run, so the
    // outcome changes nothing here.
    (void)temporaryDocuments_.Recorder->SettleLostUploads(documentGrace_->ctx());
    const auto skipped = std::count(skipped_.begin(), skipped_.end(), true);
    if (skipped > 0) {
      std::cerr << "Skipped " << skipped << " files whose output is up to date.\n" << std::flush;
    }
    return err;
  }

  // Writes the failed list and the summary of a run that got as far as its list of inputs, and
  // returns the run's error, or the first failure to write them when the run succeeded.
  Error finish(const Error& runErr) {
    if (!inputsListed_ || batch_.dryRun) return runErr;
    if (batch_.failedList.empty() && batch_.summaryJson.empty()) return runErr;
    std::vector<InputRecord> records = recordsOf();
    Error reportErr;
    if (!batch_.failedList.empty()) {
      reportErr = WriteReportFile(batch_.failedList, FailedListText(records, batch_.nullSeparated));
    }
    if (!batch_.summaryJson.empty()) {
      auto duration = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began_);
      std::string command;
      for (const auto& [word, help] : command_.words)
        command += (command.empty() ? "" : " ") + std::string(word);
      std::optional<std::chrono::milliseconds> slotWaiting;
      if (batch_.waitForSlots && service_) slotWaiting = service_->SlotWaitTime();
      Error err = WriteReportFile(
          batch_.summaryJson,
          SummaryJsonText(command, exitStatusOf(runErr), duration, records, slotWaiting));
      if (!reportErr) reportErr = err;
    }
    return runErr ? runErr : reportErr;
  }

 private:
  Error listInputs(const ProcessingArgs& args) {
    auto files = GlobMany(args.filePatterns);
    if (!files.ok()) return files.error();
    inputs_ = std::move(*files);
    fromListBegins_ = inputs_.size();
    if (!batch_.fromList.empty()) {
      auto listed = ReadInputList(batch_.fromList, batch_.nullSeparated);
      if (!listed.ok()) return listed.error();
      inputs_.insert(inputs_.end(), listed->begin(), listed->end());
    }
    if (batch_.shard) inputs_ = ShareOf(std::move(inputs_), *ParseShard(*batch_.shard));
    return Error();
  }

  // Refuses what would destroy a file or corrupt the output: the -o file among the inputs, a
  // report file in the place of an input, the -o file or a device (CheckReportFiles), and several
  // binary results poured into one -o file, where they would make one unreadable file.
  Error checkOutputsAreSafe() const {
    // The named inputs were checked before the patterns were expanded; this finds the -o file
    // among the files a pattern matched too.
    if (Error err =
            CheckOutputFileIsNotAnInput(output_.OutputFile, output_.MultiFileOut, inputs_)) {
      return err;
    }
    if (Error err = CheckReportFiles(batch_, output_, inputs_)) return err;
    const bool oneFile =
        !output_.MultiFileOut && !output_.OutputFile.empty() && output_.OutputFile != "-";
    if (oneFile && inputs_.size() > 1 && format_->binary) {
      return Error::New("-o can hold one binary result; use -m for N files");
    }
    return Error();
  }

  void findSharedOutputs() {
    std::vector<std::string> names;
    std::vector<std::string> outputs;
    for (size_t i = 0; i < inputs_.size(); ++i) {
      if (skipped_[i]) continue;
      names.push_back(inputs_[i]);
      outputs.push_back(outputOf(i));
    }
    sharedOutputs_ = FindSharedOutputs(names, outputs);
  }

  void warnOfSharedOutputs() const {
    std::string warnings;
    for (const SharedOutput& shared : sharedOutputs_) warnings += SharedOutputWarning(shared);
    std::cerr << warnings << std::flush;
  }

  // Where large answers wait until their result is written, never TMPDIR (often memory): beside
  // the -o file, or in pelko's state directory (that of the ledgers) for standard output. With
  // -m each result has a place of its own (see prepare).
  std::shared_ptr<SpoolPlace> spoolFor() const {
    if (output_.MultiFileOut) return nullptr;
    if (output_.OutputFile.empty() || output_.OutputFile == "-") {
      return NewDirectorySpool(
          std::filesystem::path(temporaryDocuments_.Directory).parent_path().string(), true);
    }
    std::string dir = std::filesystem::path(output_.OutputFile).parent_path().string();
    return NewDirectorySpool(dir.empty() ? "." : dir);
  }

  // Where input `i`'s result goes: its own file with -m, the -o file, or "" for standard output.
  std::string outputOf(size_t i) const {
    if (output_.MultiFileOut) return OutputFileFor(inputs_[i], extension_, batch_.outputDir);
    if (output_.OutputFile == "-") return "";
    return output_.OutputFile;
  }

  Error showPlan() const {
    const std::vector<std::string> sharedMarks = sharedOutputMarks();
    std::string plan;
    for (size_t i = 0; i < inputs_.size(); ++i) {
      std::string output = outputOf(i);
      if (skipped_[i]) {
        output = "skipped (output up to date)";
      } else if (output.empty()) {
        output = "standard output";
      }
      plan += inputs_[i] + " -> " + output + sharedMarks[i] + "\n";
    }
    const int files = static_cast<int>(filePaths_.size());
    const int workers = std::min({batch_.workerCount(), freeSlots_, files});
    plan += "Would process " + std::to_string(files) + " files, " + std::to_string(workers) +
            " at a time (" + std::to_string(freeSlots_) + " free document slots).\n";
    if (!sharedOutputs_.empty()) {
      plan += std::to_string(sharedOutputs_.size()) +
              " outputs are written by more than one input; the later replaces the earlier.\n";
    }
    std::cout << plan;
    if (Error err = FlushStandardOutput()) return err;
    const std::vector<std::string> problems = DryRunProblems(dryRunTargets());
    if (problems.empty()) return Error();
    std::string lines;
    for (const std::string& problem : problems) lines += problem + "\n";
    std::cerr << lines << std::flush;
    const std::string found =
        problems.size() == 1 ? "1 problem" : std::to_string(problems.size()) + " problems";
    return Error::New(std::string(command_.commandMessage) + ": the dry run found " + found);
  }

  // " (shared with B, C)" for each input of the list whose output other inputs write too.
  std::vector<std::string> sharedOutputMarks() const {
    std::vector<std::string> marks(inputs_.size());
    std::vector<size_t> listPlace;  // the place in inputs_ of each place in filePaths_
    for (size_t i = 0; i < inputs_.size(); ++i) {
      if (!skipped_[i]) listPlace.push_back(i);
    }
    for (const SharedOutput& shared : sharedOutputs_) {
      for (const SharedOutput::Member& member : shared.members) {
        std::string others;
        for (size_t k = 0; k < shared.inputs.size(); ++k) {
          if (k == member.input) continue;
          others += (others.empty() ? "" : ", ") + shared.inputs[k];
        }
        marks[listPlace[member.place]] = " (shared with " + others + ")";
      }
    }
    return marks;
  }

  DryRunTargets dryRunTargets() const {
    DryRunTargets targets;
    targets.inputs = filePaths_;
    for (size_t i = fromListBegins_; i < inputs_.size(); ++i) {
      if (!skipped_[i]) targets.listed.push_back(inputs_[i]);
    }
    if (output_.MultiFileOut) {
      for (size_t i = 0; i < inputs_.size(); ++i) {
        if (!skipped_[i]) targets.outputs.push_back(outputOf(i));
      }
      targets.outputsMakeDirectories = !batch_.outputDir.empty();
      targets.outputDir = batch_.outputDir;
    } else if (!output_.OutputFile.empty() && output_.OutputFile != "-") {
      targets.files.push_back(output_.OutputFile);
    }
    for (const std::string* report : {&batch_.failedList, &batch_.summaryJson}) {
      if (!report->empty() && *report != "-") targets.files.push_back(*report);
    }
    return targets;
  }

  // Per place of filePaths_: whether its result was written and then replaced by the result of
  // another input that writes the same file.
  std::vector<bool> replacedPlaces() const {
    std::vector<bool> replaced(filePaths_.size(), false);
    if (recording_ == nullptr) return replaced;
    std::unordered_map<std::string, size_t> lastWrite;
    const std::vector<std::string>& written = recording_->Written();
    for (size_t k = 0; k < written.size(); ++k) lastWrite[written[k]] = k;
    for (const SharedOutput& shared : sharedOutputs_) {
      std::optional<size_t> lastInput;
      size_t lastAt = 0;
      for (const SharedOutput::Member& member : shared.members) {
        auto it = lastWrite.find(filePaths_[member.place]);
        if (it == lastWrite.end() || (lastInput && it->second < lastAt)) continue;
        lastAt = it->second;
        lastInput = member.input;
      }
      if (!lastInput) continue;
      for (const SharedOutput::Member& member : shared.members) {
        if (member.input != *lastInput) replaced[member.place] = true;
      }
    }
    return replaced;
  }

  std::vector<InputRecord> recordsOf() const {
    const std::vector<bool> replaced = replacedPlaces();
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
      record.slotWaits = outcome.slotWaits;
      record.slotWait = outcome.slotWait;
      switch (outcome.status) {
        case FileOutcome::Status::kOk:
          // A result held for its turn when the run stopped was never written.
          if (inOrder_ && place >= inOrder_->PlacesPassedOn()) {
            record.status = InputRecord::Status::kCancelled;
            break;
          }
          record.status =
              replaced[place] ? InputRecord::Status::kReplaced : InputRecord::Status::kOk;
          record.output = outputOf(i);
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

  Error checkNamedResources(const Context& ctx, const ApiClient& client,
                            const ProcessingArgs& args) const {
    return CheckNamedResources(ctx, client, command_.resource, args.resourceName, args.readProfile);
  }

  // Tells the failures that every file would meet; a 404 is confirmed by looking the named
  // resources up, so a document gone missing stays the failure of its file.
  StopsRunFunc runLevelFailures(const Context& ctx, ApiClient client,
                                const ProcessingArgs& args) const {
    auto failures =
        std::make_shared<RunLevelFailures>([this, ctx, client = std::move(client), &args] {
          return checkNamedResources(ctx, client, args).As<MissingResource>() != nullptr;
        });
    return [failures](const Error& fileErr) { return (*failures)(fileErr); };
  }

  Error refuseTerminal(TerminalRefusal::When when) const {
    const TerminalRefusal& refusal = command_.terminalRefusal;
    if (refusal.when != when || !format_->binary || output_.IsOutputSpecified() ||
        IsOutputRedirected()) {
      return Error();
    }
    return Error::New(refusal.message);
  }

  const ProcessingCommand& command_;
  const OutputFlags& output_;
  const BatchFlags& batch_;
  const ApiClientMaker newClient_;
  const Clock::time_point began_;
  const OutputFormat* format_ = nullptr;  // the chosen one, from prepare on
  std::string extension_;
  std::vector<std::string> inputs_;  // every input, in list order, skipped ones included
  bool inputsListed_ = false;
  size_t fromListBegins_ = 0;           // the place in inputs_ of the first name from --from-list
  std::vector<bool> skipped_;           // per input
  std::vector<std::string> filePaths_;  // the inputs the run processes
  std::vector<FileOutcome> outcomes_;   // per file of filePaths_, once run
  int freeSlots_ = 0;
  TemporaryDocuments temporaryDocuments_;
  // Uploads and deletions of temporary documents outlive a stop by kDocumentGrace.
  std::optional<GraceContext> documentGrace_;
  InOrderResultsWriter* inOrder_ = nullptr;      // with --keep-order, owned by service_
  std::vector<SharedOutput> sharedOutputs_;      // over filePaths_, with -m
  RecordingResultsWriter* recording_ = nullptr;  // when outputs are shared, owned by service_
  // Declared after temporaryDocuments_, so it is destroyed before the ledger its operation uses.
  std::unique_ptr<ParallelFileService> service_;
};

// The record of the rows under one group (redact with-extractor and any later redact row), and
// whether this row is the group's first, which declares the group's flags. Those flags fill the
// record whichever sub-command the line selects; a line selects one, so the rows share the rest
// of the record too. The rows' hooks own the record, so an entry of a tree that is gone has
// expired and is never handed out again. Trees are built on one thread.
std::pair<std::shared_ptr<ProcessingArgs>, bool> argsOfGroup(const cli::Command& group) {
  static std::map<const cli::Command*, std::weak_ptr<ProcessingArgs>> groups;
  std::weak_ptr<ProcessingArgs>& entry = groups[&group];
  if (auto args = entry.lock()) return {args, false};
  auto args = std::make_shared<ProcessingArgs>();
  entry = args;
  return {args, true};
}

}  // namespace

void ConfigureProcessingCommand(const ProcessingCommand& command, const Context& ctx,
                                cli::Command& parent, GlobalFlags& flags,
                                const ApiClientMaker& newClient) {
  cli::Command* first = nullptr;
  cli::Command* last = &parent;
  for (const auto& [word, help] : command.words) {
    last = &last->AddCommand(word, help);
    if (!first) first = last;
  }
  std::shared_ptr<ProcessingArgs> args;
  bool firstOfGroup = true;
  if (command.words.size() > 1) {
    std::tie(args, firstOfGroup) = argsOfGroup(*first);
  } else {
    args = std::make_shared<ProcessingArgs>();
  }
  if (command.formats.size() > 1) {
    last->Flag("format", FormatFlagHelp(command.formats, command.defaultFormat))
        .Short('f')
        .Enum(FormatNames(command.formats))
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
  if (firstOfGroup) {
    addFileHandlingFlagsTo(args->output, *first);
    addBatchFlagsTo(args->batch, args->output, *first);
  }
  last->Action([&command, ctx, args, &flags, newClient] {
    ProcessingRun run(command, args->output, args->batch, newClient);
    Error err = run.prepare(ctx, *args, flags);
    if (!err) err = run.execute(ctx);
    return run.finish(err);
  });
}

}  // namespace pelko
