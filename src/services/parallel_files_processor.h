#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "pool/pool.h"
#include "services/progress_handler.h"

namespace pelko {

// Makes the job body that processes one file under the run's context. Called on the calling
// thread, once per file, before the run starts.
using ProcessorFuncFactory =
    std::function<ProcessorFunc(const Context& ctx, const std::string& fileName)>;

// The engine of the four parallel services: one pool job per file, every outcome passed to the
// progress handler on the calling thread, the first failure cancelling the run.
struct ParallelFilesProcessor {
  std::shared_ptr<ProgressHandler> progressHandler;

  // Runs one job per file on min(parallelism, files) workers under a child of `ctx`. Calls
  // NotifyStart with the file count, then Notify or NotifyErr per handled file, then NotifyFinish,
  // also when an exception leaves the pool run (the exception is rethrown). A failed file or a
  // failed Notify cancels the run, so no further file starts. Returns the first error in handling
  // order (a Notify error unwrapped), or none. The outcomes of NotifyStart, NotifyErr and
  // NotifyFinish are deliberately ignored: they report, they do not decide the run's result.
  Error Run(const Context& ctx, const std::vector<std::string>& fileNames, int parallelism,
            const ProcessorFuncFactory& factory) const;
};

}  // namespace pelko
