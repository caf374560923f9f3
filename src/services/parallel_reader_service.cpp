/*
 * Reads many files in parallel by giving the shared run engine one job per file. ReadAll asks for
 * the free document slots first, uses that number as the limit on workers, and leaves ordering,
 * reporting and stopping to the engine.
 */
#include "services/parallel_reader_service.h"

#include <utility>

#include "services/file_job.h"

namespace pelko {

ParallelReaderService::ParallelReaderService(std::shared_ptr<FileReader> singleFileReader,
                                             std::shared_ptr<DocumentGetter> documentGetter,
                                             std::shared_ptr<ProgressHandler> progressHandler)
    : singleFileReader(std::move(singleFileReader)),
      documentGetter(std::move(documentGetter)),
      parallelFilesProcessor{std::move(progressHandler)} {}

Error ParallelReaderService::ReadAll(const Context& ctx, const std::vector<std::string>& fileNames,
                                     ReadMode mode, const ReadProfileArgs& profile) {
  // Comes before the run, so a failed count returns without the handler seeing a start, even for
  // an empty list.
  Result<int> slots = GetFreeDocSlots(ctx, *documentGetter, TotalDocumentSlots);
  if (!slots.ok()) return slots.error();
  // The jobs capture the arguments by reference: Run returns only after every job has ended.
  return parallelFilesProcessor.Run(
      ctx, fileNames, *slots, [&](const Context& runCtx, const std::string& fileName) {
        // Uses the run's context, not the caller's, so that the first failure also cancels reads
        // in progress.
        return NewFileJob(
            fileName, "Error reading file %s",
            [this, runCtx, mode, &profile](std::shared_ptr<ReadCloser> file) {
              // The engine handles only std::any, so the stream's type is erased here.
              return ToAnyResult(singleFileReader->Read(runCtx, std::move(file), mode, profile));
            });
      });
}

std::shared_ptr<ParallelReaderService> NewParallelReaderService(
    std::shared_ptr<FileReader> singleFileReader, std::shared_ptr<DocumentGetter> documentGetter,
    std::shared_ptr<ProgressHandler> progressHandler) {
  return std::make_shared<ParallelReaderService>(
      std::move(singleFileReader), std::move(documentGetter), std::move(progressHandler));
}

}  // namespace pelko
