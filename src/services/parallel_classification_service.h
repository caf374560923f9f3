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
// real one is ParallelClassificationService.
class ClassificationService {
 public:
  ClassificationService() = default;
  ClassificationService(const ClassificationService&) = delete;
  ClassificationService& operator=(const ClassificationService&) = delete;
  virtual ~ClassificationService() = default;

  // Classifies every file with the classifier `classifierName`; each ClassificationResult goes to
  // the progress handler as it comes.
  // Counts the free document slots first and fails with their error (ErrDocSlotsFull when none is
  // free) before anything is reported. The first failure stops the run and is returned; a file's
  // error reads "Error classifying file NAME: cause".
  virtual Error ClassifyAll(const Context& ctx, const std::vector<std::string>& fileNames,
                            const std::string& classifierName, const ReadProfileArgs& profile) = 0;
};

// Runs one FileClassifier call per file, as many at once as there are free document slots. Holds
// its collaborators, which must be thread-safe; one instance may serve several runs, one at a time.
class ParallelClassificationService : public ClassificationService {
 public:
  ParallelClassificationService(std::shared_ptr<FileClassifier> singleFileClassifier,
                                std::shared_ptr<DocumentGetter> documentGetter,
                                std::shared_ptr<ProgressHandler> progressHandler);

  Error ClassifyAll(const Context& ctx, const std::vector<std::string>& fileNames,
                    const std::string& classifierName, const ReadProfileArgs& profile) override;

 private:
  std::shared_ptr<FileClassifier> singleFileClassifier;
  std::shared_ptr<DocumentGetter> documentGetter;
  ParallelFilesProcessor parallelFilesProcessor;
};

std::shared_ptr<ParallelClassificationService> NewParallelClassificationService(
    std::shared_ptr<FileClassifier> singleFileClassifier,
    std::shared_ptr<DocumentGetter> documentGetter,
    std::shared_ptr<ProgressHandler> progressHandler);

}  // namespace pelko
