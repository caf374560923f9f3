/*
 * Declares the batch options on a command, checks them as a set and turns the worker count from
 * text into a number. Parsing fills the caller's BatchFlags through the bindings, and the
 * registered validator then reads that same record together with the output flags. --workers and
 * --shard stay text until then, so a malformed value is answered with the messages of
 * validateBatchFlags. workerCount parses the text again with the same helper, so both agree on
 * what counts as a number.
 */
#include "commands/batch_flags.h"

#include <charconv>

#include "client/file_operations.h"
#include "commands/shard.h"

namespace pelko {

namespace {

// The --workers value when it is a whole number from 1 to TotalDocumentSlots.
std::optional<int> parseWorkers(const std::string& text) {
  // The whole text must be consumed: "8" gives 8, while "8x" stops at the x and gives nothing.
  // Empty text, a leading space or plus sign, and a number too large for an int are refused as
  // well.
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < 1 || value > TotalDocumentSlots) return std::nullopt;
  return value;
}

}  // namespace

int BatchFlags::workerCount() const {
  // Text that does not parse also ends up as TotalDocumentSlots, so a bad value would go unnoticed
  // here if validation had not refused it first.
  if (workers.empty()) return TotalDocumentSlots;
  return parseWorkers(workers).value_or(TotalDocumentSlots);
}

void addBatchFlagsTo(BatchFlags& batch, const OutputFlags& output, cli::Command& cmd) {
  cmd.Flag("keep-going", "Go on with the other files when one fails; fail at the end.")
      .Short('k')
      .Bind(&batch.keepGoing);
  cmd.Flag("workers", "Process at most this many files at once (1 to 30).")
      .PlaceHolder("N")
      .Bind(&batch.workers);
  cmd.Flag("from-list", "Also process the files named in this file, one per line (- for stdin).")
      .PlaceHolder("file")
      .Bind(&batch.fromList);
  cmd.Flag("null", "Names in --from-list and --failed-list end with a NUL, not a line feed.")
      .Short('0')
      .Bind(&batch.nullSeparated);
  cmd.Flag("failed-list", "Write the inputs left without a result to this file (- for stdout).")
      .PlaceHolder("file")
      .Bind(&batch.failedList);
  cmd.Flag("output-dir", "With -m, write the outputs under this directory.")
      .PlaceHolder("dir")
      .Bind(&batch.outputDir);
  cmd.Flag("skip-existing", "With -m, skip the inputs whose output is up to date.")
      .Bind(&batch.skipExisting);
  cmd.Flag("dry-run", "Show what would be processed, and where, without processing anything.")
      .Bind(&batch.dryRun);
  cmd.Flag("summary-json", "Write a JSON summary of the run to this file (- for stdout).")
      .PlaceHolder("file")
      .Bind(&batch.summaryJson);
  cmd.Flag("keep-order", "Write the results in the order of the inputs.").Bind(&batch.keepOrder);
  cmd.Flag("wait-for-slots",
           "When the account's document slots are full, wait for free ones instead of failing.")
      .Bind(&batch.waitForSlots);
  cmd.Flag("shard", "Process only share K of N of the sorted inputs (K/N, 1 <= K <= N).")
      .PlaceHolder("K/N")
      .OnSet([&batch](const std::string& value) {
        // Assigning sets the optional even for an empty value, so an empty --shard is still put to
        // ParseShard rather than taken as not given.
        batch.shard = value;
        return Error();
      });
  // Both records are captured by reference and read when the validator runs, so it sees the parsed
  // values and not the defaults of this moment.
  cmd.Validate([&batch, &output] { return validateBatchFlags(batch, output); });
}

// The first broken rule is the one reported; later ones are not looked at.
Error validateBatchFlags(const BatchFlags& batch, const OutputFlags& output) {
  if (!batch.workers.empty() && !parseWorkers(batch.workers)) {
    return Error::New("--workers must be between 1 and 30");
  }
  if (batch.shard && !ParseShard(*batch.shard)) {
    return Error::New("--shard must be K/N with 1 <= K <= N");
  }
  if (!batch.outputDir.empty() && !output.MultiFileOut) {
    return Error::New("--output-dir needs --multiple-files");
  }
  if (batch.skipExisting && !output.MultiFileOut) {
    return Error::New("--skip-existing needs --multiple-files");
  }
  // Either list is enough: -0 with only --failed-list passes, -0 alone is refused.
  if (batch.nullSeparated && batch.fromList.empty() && batch.failedList.empty()) {
    return Error::New("--null needs --from-list or --failed-list");
  }
  return Error();
}

}  // namespace pelko
