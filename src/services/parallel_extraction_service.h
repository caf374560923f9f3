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
// real one is ParallelExtractionService.
class ExtractionService {
 public:
  ExtractionService() = default;
  ExtractionService(const ExtractionService&) = delete;
  ExtractionService& operator=(const ExtractionService&) = delete;
  virtual ~ExtractionService() = default;

  // Runs the extractor `extractorName` on every file; each ExtractionResult goes to the progress
  // handler as it comes.
  // Counts the free document slots first and fails with their error (ErrDocSlotsFull when none is
  // free) before anything is reported. The first failure stops the run and is returned; a file's
  // error reads "Error extracting file NAME: cause".
  virtual Error ExtractAll(const Context& ctx, const std::vector<std::string>& fileNames,
                           const std::string& extractorName, const ReadProfileArgs& profile) = 0;
};

// Runs one FileExtractor call per file, as many at once as there are free document slots. Holds
// its collaborators, which must be thread-safe; one instance may serve several runs, one at a time.
class ParallelExtractionService : public ExtractionService {
 public:
  ParallelExtractionService(std::shared_ptr<FileExtractor> singleFileExtractor,
                            std::shared_ptr<DocumentGetter> documentGetter,
                            std::shared_ptr<ProgressHandler> progressHandler);

  Error ExtractAll(const Context& ctx, const std::vector<std::string>& fileNames,
                   const std::string& extractorName, const ReadProfileArgs& profile) override;

 private:
  std::shared_ptr<FileExtractor> singleFileExtractor;
  std::shared_ptr<DocumentGetter> documentGetter;
  ParallelFilesProcessor parallelFilesProcessor;
};

std::shared_ptr<ParallelExtractionService> NewParallelExtractionService(
    std::shared_ptr<FileExtractor> singleFileExtractor,
    std::shared_ptr<DocumentGetter> documentGetter,
    std::shared_ptr<ProgressHandler> progressHandler);

}  // namespace pelko
