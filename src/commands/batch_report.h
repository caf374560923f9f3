#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace pelko {

// What became of one input of a processing run, for the records a run leaves for scripts.
struct InputRecord {
  // kReplaced: the result was written, and then replaced by another input's result for the
  // same output file.
  enum class Status { kOk, kFailed, kSkipped, kCancelled, kNotStarted, kReplaced };
  std::string input;  // as it appeared in the list of inputs
  Status status = Status::kNotStarted;
  std::string output;  // the file written for it; empty: standard output, or nothing written
  Error err;
  std::chrono::milliseconds duration{0};
  // In a run that waits for document slots: how often the account turned the input's upload away
  // as full, and how long it then waited.
  int slotWaits = 0;
  std::chrono::milliseconds slotWait{0};
};

// The inputs that have no written result (all but kOk, kReplaced and kSkipped), in order, each
// ending in a line feed, or a NUL with `nullSeparated`.
std::string FailedListText(const std::vector<InputRecord>& records, bool nullSeparated);

// The run as one JSON object indented by two spaces: the command, its exit status and duration,
// the count of inputs per status, and every input with its status, output, error and duration.
// The count of "replaced" is there only when an input was replaced, so that the summary of a run
// without shared outputs keeps the same keys.
// With `slotWaiting` (a run that waited for document slots) the run also has "slot_wait_ms", the
// time it could upload nothing, and each input "slot_waits" and "slot_wait_ms".
std::string SummaryJsonText(const std::string& command, int exitStatus,
                            std::chrono::milliseconds duration,
                            const std::vector<InputRecord>& records,
                            std::optional<std::chrono::milliseconds> slotWaiting = std::nullopt);

}  // namespace pelko
