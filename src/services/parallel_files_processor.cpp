#include "services/parallel_files_processor.h"

#include <algorithm>

namespace pelko {

Error ParallelFilesProcessor::Run(const Context& ctx, const std::vector<std::string>& fileNames,
                                  int parallelism, const ProcessorFuncFactory& factory) const {
  const Context runCtx = ctx.Child();
  // Only the first error is returned; the later ones have been reported through NotifyErr.
  Error firstErr;
  auto record = [&firstErr](const Error& err) {
    if (!firstErr) firstErr = err;
  };

  Pool pool;
  pool.workers = static_cast<int>(std::min<size_t>(std::max(parallelism, 0), fileNames.size()));
  pool.jobs.reserve(fileNames.size());
  for (const std::string& fileName : fileNames) {
    pool.jobs.push_back(Job{factory(runCtx, fileName), [&](std::any value, const Error& err) {
                              if (err) {
                                record(err);
                                (void)progressHandler->NotifyErr(fileName, err);
                                runCtx.Cancel();
                              } else if (Error notifyErr =
                                             progressHandler->Notify(fileName, std::move(value))) {
                                record(notifyErr);
                                runCtx.Cancel();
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
  // Finishing writes the results' last bytes (a JSON array's bracket) and closes the output.
  record(progressHandler->NotifyFinish());
  return firstErr;
}

}  // namespace pelko
