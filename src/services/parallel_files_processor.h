#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "client/processing_result.h"
#include "pool/pool.h"
#include "services/file_outcome.h"
#include "services/progress_handler.h"

namespace pelko {

// Makes the job body that processes one file under the run's context. Called on the calling
// thread, once per file, before the run starts.
using ProcessorFuncFactory =
    std::function<ProcessorFunc<ProcessingResult>(const Context& ctx, const std::string& fileName)>;

// Tells a failure that must end a run even when failing files are tolerated (no free document
// slot, an extractor the account does not have) from one that concerns its file alone. Called on
// the worker thread that ran the file, as soon as its job has failed, so it must be thread-safe.
using StopsRunFunc = std::function<bool(const Error& fileErr)>;

// The engine of ParallelFileService: one pool job per file, every outcome passed to the
// progress handler on the calling thread, the first failure cancelling the run.
struct ParallelFilesProcessor {
  explicit ParallelFilesProcessor(std::shared_ptr<ProgressHandler> handler)
      : progressHandler(std::move(handler)) {}

  std::shared_ptr<ProgressHandler> progressHandler;
  // When set, a failing file no longer cancels the run unless `stopsRun` says so (or the failure
  // is the run's own cancellation); every file is tried. When `stopsRun` does stop it, the
  // handler hears NotifyStopping before that file's NotifyErr.
  bool keepGoing = false;
  StopsRunFunc stopsRun;

  // Runs one job per file on min(parallelism, files) workers under a child of `ctx`. Calls
  // NotifyStart with the file count, then Notify or NotifyErr per handled file, then NotifyFinish,
  // also when an exception leaves the pool run (the exception is rethrown). A failed file (see
  // keepGoing) cancels the run from its worker, before that worker takes another job, and a
  // failed Notify or NotifyErr cancels it from the calling thread; no further file starts. Returns
  // the first error in handling order that stopped the run (a Notify or NotifyErr error unwrapped);
  // with keepGoing and nothing stopping it, "N of M files failed" when files failed; else none. The
  // outcomes of NotifyStart and NotifyFinish are deliberately ignored: they report, they do not
  // decide the run's result. `outcomes`, when given, receives one FileOutcome per file, in order.
  Error Run(const Context& ctx, const std::vector<std::string>& fileNames, int parallelism,
            const ProcessorFuncFactory& factory,
            std::vector<FileOutcome>* outcomes = nullptr) const;
};

}  // namespace pelko
