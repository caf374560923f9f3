#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "client/document.h"
#include "client/file_operations.h"
#include "services/parallel_files_processor.h"
#include "services/progress_handler.h"

namespace pelko {

// What the command needs of the service. Abstract so the command can be tested with a fake; the
// real one is ParallelRedactionService.
class RedactWithExtractorService {
 public:
  RedactWithExtractorService() = default;
  RedactWithExtractorService(const RedactWithExtractorService&) = delete;
  RedactWithExtractorService& operator=(const RedactWithExtractorService&) = delete;
  virtual ~RedactWithExtractorService() = default;

  // Redacts every file with the areas the extractor `extractorName` finds; each redacted PDF goes
  // to the progress handler as it comes, as a std::shared_ptr<ReadCloser> that the receiver reads
  // and closes.
  // Counts the free document slots first and fails with their error (ErrDocSlotsFull when none is
  // free) before anything is reported. The first failure stops the run and is returned; a file's
  // error reads "Error redacting file NAME: cause".
  virtual Error RedactAllWithExtractor(const Context& ctx,
                                       const std::vector<std::string>& fileNames,
                                       const std::string& extractorName,
                                       const ReadProfileArgs& profile) = 0;
};

// Runs one FileRedactor call per file, as many at once as there are free document slots. Holds
// its collaborators, which must be thread-safe; one instance may serve several runs, one at a time.
class ParallelRedactionService : public RedactWithExtractorService {
 public:
  ParallelRedactionService(std::shared_ptr<FileRedactor> singleFileRedactor,
                           std::shared_ptr<DocumentGetter> documentGetter,
                           std::shared_ptr<ProgressHandler> progressHandler);

  Error RedactAllWithExtractor(const Context& ctx, const std::vector<std::string>& fileNames,
                               const std::string& extractorName,
                               const ReadProfileArgs& profile) override;

 private:
  std::shared_ptr<FileRedactor> singleFileRedactor;
  std::shared_ptr<DocumentGetter> documentGetter;
  ParallelFilesProcessor parallelFilesProcessor;
};

std::shared_ptr<ParallelRedactionService> NewParallelRedactionService(
    std::shared_ptr<FileRedactor> singleFileRedactor,
    std::shared_ptr<DocumentGetter> documentGetter,
    std::shared_ptr<ProgressHandler> progressHandler);

}  // namespace pelko
