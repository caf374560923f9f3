/*
 * Runs one extractor over many files in parallel, with the number of free document slots as the
 * limit on simultaneous work. The slot count comes first, and its error ends the call before the
 * processor is started. Otherwise the processor asks the callback for a job per file name, and
 * that job feeds the opened file to the single-file extractor and converts the typed result to
 * std::any.
 */
#include "services/parallel_extraction_service.h"

#include <utility>

#include "services/file_job.h"

namespace pelko {

ParallelExtractionService::ParallelExtractionService(
    std::shared_ptr<FileExtractor> singleFileExtractor,
    std::shared_ptr<DocumentGetter> documentGetter,
    std::shared_ptr<ProgressHandler> progressHandler)
    : singleFileExtractor(std::move(singleFileExtractor)),
      documentGetter(std::move(documentGetter)),
      parallelFilesProcessor{std::move(progressHandler)} {}

Error ParallelExtractionService::ExtractAll(const Context& ctx,
                                            const std::vector<std::string>& fileNames,
                                            const std::string& extractorName,
                                            const ReadProfileArgs& profile) {
  Result<int> slots = GetFreeDocSlots(ctx, *documentGetter, TotalDocumentSlots);
  if (!slots.ok()) return slots.error();
  // The jobs capture the arguments by reference: Run returns only after every job has ended.
  return parallelFilesProcessor.Run(
      ctx, fileNames, *slots, [&](const Context& runCtx, const std::string& fileName) {
        // The job owns its copy of `runCtx`, while the extractor name and profile stay references
        // into ExtractAll's arguments, which is why the run must not outlive this call.
        return NewFileJob(
            fileName, "Error extracting file %s",
            [this, runCtx, &extractorName, &profile](std::shared_ptr<ReadCloser> file) {
              return ToAnyResult(
                  singleFileExtractor->Extract(runCtx, std::move(file), extractorName, profile));
            });
      });
}

std::shared_ptr<ParallelExtractionService> NewParallelExtractionService(
    std::shared_ptr<FileExtractor> singleFileExtractor,
    std::shared_ptr<DocumentGetter> documentGetter,
    std::shared_ptr<ProgressHandler> progressHandler) {
  return std::make_shared<ParallelExtractionService>(
      std::move(singleFileExtractor), std::move(documentGetter), std::move(progressHandler));
}

}  // namespace pelko
