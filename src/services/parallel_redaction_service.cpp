/*
 * Redacts many files in parallel, each with the same extractor, through the shared run engine. The
 * free document slots are counted first and cap the number of workers; the engine then runs one
 * job per file, passes on each handled outcome and returns the error that decides the run.
 */
#include "services/parallel_redaction_service.h"

#include <utility>

#include "services/file_job.h"

namespace pelko {

ParallelRedactionService::ParallelRedactionService(std::shared_ptr<FileRedactor> singleFileRedactor,
                                                   std::shared_ptr<DocumentGetter> documentGetter,
                                                   std::shared_ptr<ProgressHandler> progressHandler)
    : singleFileRedactor(std::move(singleFileRedactor)),
      documentGetter(std::move(documentGetter)),
      parallelFilesProcessor{std::move(progressHandler)} {}

Error ParallelRedactionService::RedactAllWithExtractor(const Context& ctx,
                                                       const std::vector<std::string>& fileNames,
                                                       const std::string& extractorName,
                                                       const ReadProfileArgs& profile) {
  // A failed count ends the call here, before the handler is told of a start, whatever the list
  // holds.
  Result<int> slots = GetFreeDocSlots(ctx, *documentGetter, TotalDocumentSlots);
  if (!slots.ok()) return slots.error();
  // The jobs capture the arguments by reference: Run returns only after every job has ended.
  return parallelFilesProcessor.Run(
      ctx, fileNames, *slots, [&](const Context& runCtx, const std::string& fileName) {
        // The job gets the run's context, which is cancelled when another file's failure stops the
        // run; the caller's context would not show that.
        return NewFileJob(
            fileName, "Error redacting file %s",
            [this, runCtx, &extractorName, &profile](std::shared_ptr<ReadCloser> file) {
              // Erases the stream's type to std::any, the one value type the engine passes on.
              return ToAnyResult(
                  singleFileRedactor->Redact(runCtx, std::move(file), extractorName, profile));
            });
      });
}

std::shared_ptr<ParallelRedactionService> NewParallelRedactionService(
    std::shared_ptr<FileRedactor> singleFileRedactor,
    std::shared_ptr<DocumentGetter> documentGetter,
    std::shared_ptr<ProgressHandler> progressHandler) {
  return std::make_shared<ParallelRedactionService>(
      std::move(singleFileRedactor), std::move(documentGetter), std::move(progressHandler));
}

}  // namespace pelko
