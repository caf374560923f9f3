#pragma once

#include <chrono>

#include "base/error.h"

namespace pelko {

// What became of one input of a parallel run, by its place in the run's list.
struct FileOutcome {
  enum class Status { kNotStarted, kOk, kFailed, kCancelled };
  Status status = Status::kNotStarted;
  Error err;  // the file's error for kFailed and kCancelled (it may be missing for kCancelled)
  // From the moment a worker took the file to the end of its job, upload to deletion; zero for a
  // file that never started.
  std::chrono::milliseconds duration{0};
  // In a run that waits for document slots: how often the account turned the file's upload away
  // as full, and how long the file then waited until it could be uploaded again.
  int slotWaits = 0;
  std::chrono::milliseconds slotWait{0};
};

}  // namespace pelko
