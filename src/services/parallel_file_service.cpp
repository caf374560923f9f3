#include "services/parallel_file_service.h"

#include <fmt/printf.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "net/error_checker.h"
#include "platform/file_kind.h"
#include "platform/file_stream.h"

namespace pelko {

namespace {

// Closes the file when the job leaves, whichever way; a failing close is not reported, since
// the file was only read.
struct CloseOnExit {
  std::shared_ptr<FileStream> file;
  ~CloseOnExit() { TryClose(file); }
};

}  // namespace

ParallelFileService::ParallelFileService(FileOperation operation, const char* fileMessage,
                                         std::shared_ptr<DocumentGetter> documentGetter,
                                         std::shared_ptr<ProgressHandler> progressHandler)
    : operation_(std::move(operation)),
      fileMessage_(fileMessage),
      documentGetter_(std::move(documentGetter)),
      parallelFilesProcessor_(std::move(progressHandler)) {}

void ParallelFileService::Configure(Settings settings) {
  parallelFilesProcessor_.keepGoing = settings.keepGoing;
  parallelFilesProcessor_.stopsRun =
      [failsEveryFile = std::move(settings.failsEveryFile)](const Error& fileErr) {
        return IsNoFreeSlot(fileErr) || (failsEveryFile && failsEveryFile(fileErr));
      };
  maxWorkers_ = settings.maxWorkers;
  waitForSlots_ = settings.waitForSlots;
  polling_ = std::move(settings.polling);
  spoolFor_ = std::move(settings.spoolFor);
}

Error ParallelFileService::ProcessAll(const Context& ctx, const std::vector<std::string>& fileNames,
                                      std::vector<FileOutcome>* outcomes) {
  if (waitForSlots_) return processAllWaitingForSlots(ctx, fileNames, outcomes);
  Result<int> slots = GetFreeDocSlots(ctx, *documentGetter_, TotalDocumentSlots);
  if (!slots.ok()) return slots.error();
  return parallelFilesProcessor_.Run(
      ctx, fileNames, std::min(*slots, maxWorkers_),
      [this](const Context& runCtx, const std::string& fileName) {
        return fileJob(runCtx, fileName);
      },
      outcomes);
}

bool IsNoFreeSlot(const Error& fileErr) {
  // The service answers an upload into a full account with 409; no other call of a file's
  // operation answers 409 once its document exists.
  return fileErr.Is(ErrDocSlotsFull()) || HttpStatusOf(fileErr.RootCause()) == 409;
}

ProcessorFunc<ProcessingResult> ParallelFileService::fileJob(const Context& runCtx,
                                                             const std::string& fileName) const {
  // The job refers to the service: ProcessAll returns only after every job has ended.
  return [this, runCtx, fileName]() -> Result<ProcessingResult> {
    auto wrap = [&](const Error& err) {
      return Error::Wrap(err, fmt::sprintf(fileMessage_, fileName));
    };
    if (runCtx.IsCanceled()) return wrap(runCtx.Err());
    // A directory opens like a file and fails only when the upload reads it, with a message
    // about the request rather than the input.
    if (FileKindOf(fileName) == FileKind::kDirectory) {
      return wrap(Error::New(fileName + " is a directory"));
    }
    Result<std::shared_ptr<FileStream>> file = OpenForReading(fileName);
    if (!file.ok()) return wrap(file.error());
    CloseOnExit closer{*file};
    Result<ProcessingResult> result =
        operation_(spoolFor_ ? runCtx.WithSpool(spoolFor_(fileName)) : runCtx, *file);
    if (!result.ok()) return wrap(result.error());
    return result;
  };
}

Error ParallelFileService::processAllWaitingForSlots(const Context& ctx,
                                                     const std::vector<std::string>& fileNames,
                                                     std::vector<FileOutcome>* outcomes) {
  ProgressHandler& progress = *parallelFilesProcessor_.progressHandler;
  SlotGate gate(std::min(maxWorkers_, TotalDocumentSlots), *documentGetter_, polling_,
                [&progress](bool waiting) { progress.NotifyWaiting(waiting); });
  // With nothing to process there is nothing to wait for.
  Error err = fileNames.empty() ? Error() : gate.Open(ctx);
  if (!err) {
    std::vector<FileOutcome> waits(fileNames.size());
    // The processor makes the jobs in list order, once per file.
    size_t next = 0;
    err = parallelFilesProcessor_.Run(
        ctx, fileNames, maxWorkers_,
        [&](const Context& runCtx, const std::string& fileName) {
          return slotWaitingFileJob(runCtx, fileName, gate, waits[next++]);
        },
        outcomes);
    if (outcomes) {
      for (size_t i = 0; i < outcomes->size() && i < waits.size(); ++i) {
        (*outcomes)[i].slotWaits = waits[i].slotWaits;
        (*outcomes)[i].slotWait = waits[i].slotWait;
      }
    }
  }
  slotWaitTime_ = gate.TimeWaiting();
  return err;
}

ProcessorFunc<ProcessingResult> ParallelFileService::slotWaitingFileJob(const Context& runCtx,
                                                                        const std::string& fileName,
                                                                        SlotGate& gate,
                                                                        FileOutcome& waits) const {
  return [this, runCtx, fileName, &gate, &waits]() -> Result<ProcessingResult> {
    using Clock = std::chrono::steady_clock;
    auto wrap = [&](const Error& err) {
      return Error::Wrap(err, fmt::sprintf(fileMessage_, fileName));
    };
    if (runCtx.IsCanceled()) return wrap(runCtx.Err());
    if (FileKindOf(fileName) == FileKind::kDirectory) {
      return wrap(Error::New(fileName + " is a directory"));
    }
    std::optional<Clock::time_point> turnedAwayAt;
    for (;;) {
      // Opened again for every attempt: the upload reads the file to its end.
      Result<std::shared_ptr<FileStream>> file = OpenForReading(fileName);
      if (!file.ok()) return wrap(file.error());
      CloseOnExit closer{*file};
      if (Error err = gate.Enter(runCtx)) return err;
      if (turnedAwayAt) {
        waits.slotWait +=
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *turnedAwayAt);
      }
      Result<ProcessingResult> result =
          operation_(spoolFor_ ? runCtx.WithSpool(spoolFor_(fileName)) : runCtx, *file);
      // A full account answers the upload, so no document was made and trying again is safe.
      if (result.ok() || !IsNoFreeSlot(result.error())) {
        gate.Leave();
        if (!result.ok()) return wrap(result.error());
        return result;
      }
      ++waits.slotWaits;
      turnedAwayAt = Clock::now();
      if (Error err = gate.TurnedAway(runCtx)) {
        return err.SameAs(ErrCanceled()) ? err : wrap(err);
      }
    }
  };
}

}  // namespace pelko
