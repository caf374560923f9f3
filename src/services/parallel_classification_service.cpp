/*
 * Classifies many files in parallel by turning each name into a job for the shared files
 * processor. ClassifyAll first asks how many document slots are free and uses that number as the
 * width of the run. For each file the processor calls back for a job, which opens the file, passes
 * it to the single-file classifier and wraps the typed result for the pool.
 */
#include "services/parallel_classification_service.h"

#include <utility>

#include "services/file_job.h"

namespace pelko {

ParallelClassificationService::ParallelClassificationService(
    std::shared_ptr<FileClassifier> singleFileClassifier,
    std::shared_ptr<DocumentGetter> documentGetter,
    std::shared_ptr<ProgressHandler> progressHandler)
    : singleFileClassifier(std::move(singleFileClassifier)),
      documentGetter(std::move(documentGetter)),
      parallelFilesProcessor{std::move(progressHandler)} {}

Error ParallelClassificationService::ClassifyAll(const Context& ctx,
                                                 const std::vector<std::string>& fileNames,
                                                 const std::string& classifierName,
                                                 const ReadProfileArgs& profile) {
  Result<int> slots = GetFreeDocSlots(ctx, *documentGetter, TotalDocumentSlots);
  if (!slots.ok()) return slots.error();
  // The jobs capture the arguments by reference: Run returns only after every job has ended.
  return parallelFilesProcessor.Run(
      ctx, fileNames, *slots, [&](const Context& runCtx, const std::string& fileName) {
        // `runCtx` is copied into the job, so it does not depend on the callback's parameter
        // staying alive. The name and profile are references to ClassifyAll's own arguments.
        return NewFileJob(
            fileName, "Error classifying file %s",
            [this, runCtx, &classifierName, &profile](std::shared_ptr<ReadCloser> file) {
              return ToAnyResult(
                  singleFileClassifier->Classify(runCtx, std::move(file), classifierName, profile));
            });
      });
}

std::shared_ptr<ParallelClassificationService> NewParallelClassificationService(
    std::shared_ptr<FileClassifier> singleFileClassifier,
    std::shared_ptr<DocumentGetter> documentGetter,
    std::shared_ptr<ProgressHandler> progressHandler) {
  return std::make_shared<ParallelClassificationService>(
      std::move(singleFileClassifier), std::move(documentGetter), std::move(progressHandler));
}

}  // namespace pelko
