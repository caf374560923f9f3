#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "cli/command.h"
#include "commands/output_flags.h"

namespace pelko {

// The flags of the processing commands for long, scripted runs: tolerate failing files, resume,
// place outputs elsewhere, preview, and leave a record of what became of each input.
struct BatchFlags {
  bool keepGoing = false;
  std::string workers;  // as given; checked and read by workerCount
  std::string fromList;
  bool nullSeparated = false;
  std::string failedList;
  std::string outputDir;
  bool skipExisting = false;
  bool dryRun = false;
  std::string summaryJson;
  bool keepOrder = false;
  bool waitForSlots = false;
  std::optional<std::string> shard;  // as given, even empty; checked by validation

  // The --workers value, or TotalDocumentSlots when it was not given; only after validation.
  int workerCount() const;
};

// Declares the batch flags on `cmd`, bound to `batch` (which must outlive the parse), and makes
// `cmd` validate them against each other and the output flags in `output`.
void addBatchFlagsTo(BatchFlags& batch, const OutputFlags& output, cli::Command& cmd);

// Refuses a --workers value outside 1..30, a --shard value that is not K/N with 1 <= K <= N,
// --output-dir or --skip-existing without -m, and -0 without a list for it to apply to.
Error validateBatchFlags(const BatchFlags& batch, const OutputFlags& output);

}  // namespace pelko
