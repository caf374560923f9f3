#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "client/document.h"
#include "client/file_operations.h"
#include "net/backoff.h"
#include "platform/spool_file.h"
#include "services/parallel_files_processor.h"
#include "services/progress_handler.h"
#include "services/slot_gate.h"

namespace pelko {

// The service behind every processing command: one FileOperation per file, as many at once as
// there are free document slots, each outcome passed to the progress handler. Holds its
// collaborators, which must be thread-safe; one instance may serve several runs, one at a time.
class ParallelFileService {
 public:
  // `fileMessage` is a printf form with one %s, the file's name as given: every error of a file,
  // its open error included, comes back as "<fileMessage>: cause" ("Error reading file a.pdf:
  // cause"). It must outlive the service (the processing commands pass literals).
  ParallelFileService(FileOperation operation, const char* fileMessage,
                      std::shared_ptr<DocumentGetter> documentGetter,
                      std::shared_ptr<ProgressHandler> progressHandler);

  // How a run treats failing files and how wide it goes.
  struct Settings {
    // Every file is tried; only a cancellation, a failed result write or a full account stops
    // the run, and a run with failed files ends with "N of M files failed".
    bool keepGoing = false;
    // At most this many files at once (also bounded by the free slots and the file count).
    int maxWorkers = TotalDocumentSlots;
    // With keepGoing: a file's failure that every other file would meet too (see
    // RunLevelFailures) stops the run like a full account; none when not given.
    StopsRunFunc failsEveryFile = {};
    // A full account is waited for instead of failing the run: at the start, and for every
    // upload turned away as full, which is tried again. The files in flight then follow a
    // SlotGate, up to maxWorkers, rather than the free slots counted at the start.
    bool waitForSlots = false;
    SlotPolling polling = {.random = UniformRandom};
    // Where the large answers of one file's operation go, by the file's name; none: wherever
    // the run's context says.
    std::function<std::shared_ptr<SpoolPlace>(const std::string& fileName)> spoolFor = {};
  };
  void Configure(Settings settings);

  // Counts the free document slots first and fails with their error (ErrDocSlotsFull when none
  // is free) before anything is reported. Then opens and processes every file; each file is
  // closed after its operation, whichever way it ends. The first failure stops the run and is
  // returned (see Settings::keepGoing). A file whose turn comes once the run is cancelled is not
  // opened or uploaded: it fails at once with the cancellation. `outcomes`, when given, receives
  // what became of each file, in order, once the files have been processed.
  Error ProcessAll(const Context& ctx, const std::vector<std::string>& fileNames,
                   std::vector<FileOutcome>* outcomes = nullptr);

  // With Settings::waitForSlots: how long the last run was paused for a full account.
  std::chrono::milliseconds SlotWaitTime() const { return slotWaitTime_; }

 private:
  ProcessorFunc<ProcessingResult> fileJob(const Context& runCtx, const std::string& fileName) const;
  Error processAllWaitingForSlots(const Context& ctx, const std::vector<std::string>& fileNames,
                                  std::vector<FileOutcome>* outcomes);
  // `waits` receives the file's slot waits; it and `gate` must outlive the job.
  ProcessorFunc<ProcessingResult> slotWaitingFileJob(const Context& runCtx,
                                                     const std::string& fileName, SlotGate& gate,
                                                     FileOutcome& waits) const;

  FileOperation operation_;
  const char* fileMessage_;
  std::shared_ptr<DocumentGetter> documentGetter_;
  ParallelFilesProcessor parallelFilesProcessor_;
  int maxWorkers_ = TotalDocumentSlots;
  bool waitForSlots_ = false;
  SlotPolling polling_;
  std::chrono::milliseconds slotWaitTime_{0};
  std::function<std::shared_ptr<SpoolPlace>(const std::string& fileName)> spoolFor_;
};

// True for a file's error that means no document slot was free for its upload.
bool IsNoFreeSlot(const Error& fileErr);

}  // namespace pelko
