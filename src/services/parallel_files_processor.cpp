#include "services/parallel_files_processor.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

namespace pelko {

namespace {

using Clock = std::chrono::steady_clock;

// A job's timing, written by the worker that runs it and read on the calling thread after the
// pool has handed over its outcome (or after Run, for outcomes the pool dropped).
struct JobTiming {
  bool started = false;
  std::chrono::milliseconds duration{0};
  bool stopsRun = false;  // the job's failure ends the run
};

bool isCancellation(const Error& err) { return err.RootCause().SameAs(ErrCanceled()); }

}  // namespace

Error ParallelFilesProcessor::Run(const Context& ctx, const std::vector<std::string>& fileNames,
                                  int parallelism, const ProcessorFuncFactory& factory,
                                  std::vector<FileOutcome>* outcomes) const {
  const Context runCtx = ctx.Child();
  // Only the first error is returned; the later ones have been reported through NotifyErr. The
  // files that a failure's stop cancels may be handled before that failure: it is still the
  // run's error, since a cancellation would pass for an interrupt, which ends successfully.
  Error firstErr;
  auto stop = [&firstErr, &runCtx, &ctx](const Error& err) {
    const bool echoOfTheStop = firstErr && isCancellation(firstErr) && !ctx.IsCanceled();
    if (!firstErr || (echoOfTheStop && !isCancellation(err))) firstErr = err;
    runCtx.Cancel();
  };
  std::vector<FileOutcome> results(fileNames.size());
  std::vector<JobTiming> timings(fileNames.size());
  int failed = 0;
  // Whether a failure that every file would meet has stopped a run that tolerated failures.
  bool stoppedKeepingGoing = false;

  Pool<ProcessingResult> pool;
  pool.workers =
      static_cast<int>(std::min(static_cast<size_t>(std::max(parallelism, 0)), fileNames.size()));
  pool.jobs.reserve(fileNames.size());
  for (size_t i = 0; i < fileNames.size(); ++i) {
    const std::string& fileName = fileNames[i];
    ProcessorFunc<ProcessingResult> process = [this, body = factory(runCtx, fileName),
                                               &timing = timings[i], &runCtx] {
      timing.started = true;
      const auto begin = Clock::now();
      Result<ProcessingResult> result = body();
      timing.duration = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin);
      // Cancelled here, before the worker can take another job, so that no file starts once a
      // failure has ended the run, not even the one being handed over meanwhile.
      const Error& err = result.error();
      if (err && !isCancellation(err) && (!keepGoing || (stopsRun && stopsRun(err)))) {
        timing.stopsRun = true;
        runCtx.Cancel();
      }
      return result;
    };
    pool.jobs.push_back(Job<ProcessingResult>{
        std::move(process), [&, i](Result<ProcessingResult> result) {
          const Error& err = result.error();
          FileOutcome& outcome = results[i];
          if (err) {
            const bool cancelled = isCancellation(err);
            outcome.status =
                cancelled ? FileOutcome::Status::kCancelled : FileOutcome::Status::kFailed;
            outcome.err = err;
            if (!cancelled) ++failed;
            const bool stops = timings[i].stopsRun;
            if (keepGoing && stops && !stoppedKeepingGoing) {
              // The run's error says it once; no line per file from now on.
              stoppedKeepingGoing = true;
              progressHandler->NotifyStopping();
            }
            // A writer that holds results back may write them now.
            if (Error writeErr = progressHandler->NotifyErr(fileName, err)) {
              stop(writeErr);
            }
            if (!keepGoing || cancelled || stops) stop(err);
          } else if (Error notifyErr = progressHandler->Notify(fileName, std::move(*result))) {
            // A result that could not be written because the run was being
            // stopped (its reader went away) is cancelled, not failed.
            const bool cancelled = isCancellation(notifyErr);
            outcome.status =
                cancelled ? FileOutcome::Status::kCancelled : FileOutcome::Status::kFailed;
            outcome.err = notifyErr;
            if (!cancelled) ++failed;
            stop(notifyErr);
          } else {
            outcome.status = FileOutcome::Status::kOk;
          }
        }});
  }

  (void)progressHandler->NotifyStart(static_cast<int>(fileNames.size()));
  try {
    pool.Run(runCtx);
  } catch (...) {
    (void)progressHandler->NotifyFinish();
    throw;
  }
  // Finishing writes the results' last bytes (a JSON array's bracket) and closes the output, so a
  // result counts as written only once that has worked.
  if (Error finishErr = progressHandler->NotifyFinish()) {
    if (!firstErr) firstErr = finishErr;
    for (FileOutcome& outcome : results) {
      if (outcome.status != FileOutcome::Status::kOk) continue;
      outcome.status = FileOutcome::Status::kFailed;
      outcome.err = finishErr;
    }
  }
  if (outcomes) {
    for (size_t i = 0; i < results.size(); ++i) {
      // A job the pool dropped for the cancellation ran but was never handled.
      if (timings[i].started && results[i].status == FileOutcome::Status::kNotStarted) {
        results[i].status = FileOutcome::Status::kCancelled;
      }
      results[i].duration = timings[i].duration;
    }
    *outcomes = std::move(results);
  }
  if (firstErr || !keepGoing) return firstErr;
  // An interrupt whose every outcome was dropped stops the run too.
  if (Error cancelled = ctx.Err()) return cancelled;
  if (failed == 0) return Error();
  return Error::New(fmt::format("{} of {} files failed", failed, fileNames.size()));
}

}  // namespace pelko
