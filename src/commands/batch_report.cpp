/*
 * Turns the records of a finished run into two texts for scripts: a plain list of inputs without a
 * result, and a JSON summary. Both functions only build strings from the records they are given
 * and keep their order; writing them anywhere is left to the caller. One table of status names
 * serves both the counts and the per-file entries of the summary, so the two use the same words.
 */
#include "commands/batch_report.h"

#include <array>

#include "base/json_writer.h"

namespace pelko {

namespace {

// The order here is the order of the keys under "counts". A status added to the enum needs a row
// too: without one its inputs would be counted nowhere and get an empty status string.
constexpr std::array<std::pair<InputRecord::Status, const char*>, 6> kStatusNames = {{
    {InputRecord::Status::kOk, "ok"},
    {InputRecord::Status::kFailed, "failed"},
    {InputRecord::Status::kSkipped, "skipped"},
    {InputRecord::Status::kCancelled, "cancelled"},
    {InputRecord::Status::kNotStarted, "not_started"},
    {InputRecord::Status::kReplaced, "replaced"},
}};

const char* statusName(InputRecord::Status status) {
  for (const auto& [value, name] : kStatusNames) {
    if (value == status) return name;
  }
  return "";
}

}  // namespace

std::string FailedListText(const std::vector<InputRecord>& records, bool nullSeparated) {
  std::string text;
  for (const InputRecord& record : records) {
    // What passes this test is failed, cancelled or not started.
    if (record.status == InputRecord::Status::kOk ||
        record.status == InputRecord::Status::kReplaced ||
        record.status == InputRecord::Status::kSkipped) {
      continue;
    }
    text += record.input;
    // Appended as a single char, so the NUL really lands in the text; an empty string literal
    // would add nothing.
    text += nullSeparated ? '\0' : '\n';
  }
  return text;
}

std::string SummaryJsonText(const std::string& command, int exitStatus,
                            std::chrono::milliseconds duration,
                            const std::vector<InputRecord>& records,
                            std::optional<std::chrono::milliseconds> slotWaiting) {
  JsonWriter json(true);
  json.BeginObject();
  json.Key("command");
  json.String(command);
  json.Key("exit_status");
  json.Int(exitStatus);
  json.Key("duration_ms");
  json.Int(duration.count());
  if (slotWaiting) {
    json.Key("slot_wait_ms");
    json.Int(slotWaiting->count());
  }
  json.Key("counts");
  json.BeginObject();
  for (const auto& [status, name] : kStatusNames) {
    int64_t count = 0;
    // The comparison adds 1 or 0. With two ok records and one failed, the passes give ok 2, failed
    // 1 and 0 for the others.
    for (const InputRecord& record : records) count += record.status == status;
    // Other statuses are written even at 0, so readers can rely on those keys.
    if (status == InputRecord::Status::kReplaced && count == 0) continue;
    json.Key(name);
    json.Int(count);
  }
  json.EndObject();
  json.Key("files");
  json.BeginArray();
  for (const InputRecord& record : records) {
    json.BeginObject();
    json.Key("input");
    json.String(record.input);
    json.Key("status");
    json.String(statusName(record.status));
    json.Key("output");
    // The key is present in each entry; null stands for no file, as it does for no error below.
    if (record.output.empty()) {
      json.Null();
    } else {
      json.String(record.output);
    }
    json.Key("error");
    if (record.err) {
      json.String(record.err.Text());
    } else {
      json.Null();
    }
    json.Key("duration_ms");
    json.Int(record.duration.count());
    // Tied to the same optional as the run's own slot_wait_ms, so the waiting keys appear at both
    // levels or at neither.
    if (slotWaiting) {
      json.Key("slot_waits");
      json.Int(record.slotWaits);
      json.Key("slot_wait_ms");
      json.Int(record.slotWait.count());
    }
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  return json.Take() + "\n";
}

}  // namespace pelko
