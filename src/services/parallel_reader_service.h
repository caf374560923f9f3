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
// real one is ParallelReaderService.
class ReaderService {
 public:
  ReaderService() = default;
  ReaderService(const ReaderService&) = delete;
  ReaderService& operator=(const ReaderService&) = delete;
  virtual ~ReaderService() = default;

  // Reads every file in `mode`; each result goes to the progress handler as it comes, as a
  // std::shared_ptr<ReadCloser> that the receiver reads and closes.
  // Counts the free document slots first and fails with their error (ErrDocSlotsFull when none is
  // free) before anything is reported. The first failure stops the run and is returned; a file's
  // error reads "Error reading file NAME: cause".
  virtual Error ReadAll(const Context& ctx, const std::vector<std::string>& fileNames,
                        ReadMode mode, const ReadProfileArgs& profile) = 0;
};

// Runs one FileReader call per file, as many at once as there are free document slots. Holds
// its collaborators, which must be thread-safe; one instance may serve several runs, one at a time.
class ParallelReaderService : public ReaderService {
 public:
  ParallelReaderService(std::shared_ptr<FileReader> singleFileReader,
                        std::shared_ptr<DocumentGetter> documentGetter,
                        std::shared_ptr<ProgressHandler> progressHandler);

  Error ReadAll(const Context& ctx, const std::vector<std::string>& fileNames, ReadMode mode,
                const ReadProfileArgs& profile) override;

 private:
  std::shared_ptr<FileReader> singleFileReader;
  std::shared_ptr<DocumentGetter> documentGetter;
  ParallelFilesProcessor parallelFilesProcessor;
};

std::shared_ptr<ParallelReaderService> NewParallelReaderService(
    std::shared_ptr<FileReader> singleFileReader, std::shared_ptr<DocumentGetter> documentGetter,
    std::shared_ptr<ProgressHandler> progressHandler);

}  // namespace pelko
