#include "commands/report_files.h"

#include <filesystem>
#include <iostream>
#include <optional>

#include "commands/standard_output.h"
#include "platform/file_identity.h"
#include "platform/file_kind.h"
#include "platform/file_stream.h"
#include "platform/file_utils.h"

namespace pelko {

namespace {

// Whether two names reach one file: the same file when both exist, else the same cleaned path
// once links at their last element are followed.
class FileName {
 public:
  explicit FileName(const std::string& name) : id_(FileIdentity(name)) {
    Result<std::string> target = FollowSymlinks(name);
    cleaned_ = std::filesystem::path(target.ok() ? *target : name).lexically_normal().string();
  }
  bool SameAs(const FileName& other) const {
    if (id_ && other.id_) return *id_ == *other.id_;
    return cleaned_ == other.cleaned_;
  }
  bool Exists() const { return id_.has_value(); }
  const std::optional<FileId>& id() const { return id_; }

 private:
  std::optional<FileId> id_;
  std::string cleaned_;
};

// The first bytes of `path`, at most `limit`; empty when it cannot be read.
std::string headOf(const std::string& path, size_t limit) {
  auto file = OpenForReading(path);
  if (!file.ok()) return "";
  std::string head(limit, '\0');
  size_t got = 0;
  while (got < limit) {
    Result<size_t> n = (*file)->Read(head.data() + got, limit - got);
    if (!n.ok() || *n == 0) break;
    got += *n;
  }
  TryClose(*file);
  head.resize(got);
  return head;
}

// Whether an existing file could be a report of this kind that an earlier run wrote, judged by
// its first bytes: a summary is a JSON object; a failed list holds no NUL byte, or (written with
// -0) ends each of its names, none empty, with one. What fails the test is most likely a document
// the shell put in the place of a forgotten report name (--failed-list scans/*.pdf), which
// replacing would destroy.
bool couldBeReport(const char* flag, const std::string& path) {
  constexpr size_t kHead = size_t{64} * 1024;
  const std::string head = headOf(path, kHead);
  if (head.empty()) return true;
  if (std::string(flag) == "--summary-json") {
    const size_t first = head.find_first_not_of(" \t\r\n");
    return first == std::string::npos || head[first] == '{';
  }
  if (head.find('\0') == std::string::npos) return true;
  return head.front() != '\0' && head.find(std::string(2, '\0')) == std::string::npos &&
         (head.size() == kHead || head.back() == '\0');
}

bool resultsGoToStandardOutput(const OutputFlags& output) {
  return !output.MultiFileOut && (output.OutputFile.empty() || output.OutputFile == "-");
}

Error checkReportFile(const char* flag, const std::string& path, const OutputFlags& output,
                      const std::vector<std::string>& inputs) {
  const std::string named = std::string(flag) + " '" + path + "'";
  if (path == "-") {
    if (std::string(flag) == "--summary-json" && resultsGoToStandardOutput(output)) {
      return Error::New(std::string(flag) +
                        " - writes the summary to standard output, where the results go too; "
                        "use -o or -m for the results");
    }
    return Error();
  }
  const FileKind kind = FileKindOf(path);
  if (kind != FileKind::kMissing && kind != FileKind::kRegular) {
    return Error::New(named + " is " + FileKindName(kind) + ", not a regular file; choose a file");
  }
  const FileName report(path);
  if (!output.MultiFileOut && !output.OutputFile.empty() && output.OutputFile != "-" &&
      report.SameAs(FileName(output.OutputFile))) {
    return Error::New(named + " is also the -o file; choose another file");
  }
  // A report that does not exist yet is none of the inputs that exist, and one that names a
  // missing input only comes into being after that input has failed.
  if (!report.Exists()) return Error();
  for (const std::string& input : inputs) {
    if (FileIdentity(input) == report.id()) {
      return Error::New(named + " is also the input '" + input + "'; choose another file");
    }
  }
  if (!couldBeReport(flag, path)) {
    return Error::New(
        named + " holds something other than " +
        (std::string(flag) == "--summary-json" ? "a JSON summary" : "a list of file names") +
        "; choose another file");
  }
  return Error();
}

}  // namespace

Error CheckReportFiles(const BatchFlags& batch, const OutputFlags& output,
                       const std::vector<std::string>& inputs) {
  if (!batch.failedList.empty()) {
    if (Error err = checkReportFile("--failed-list", batch.failedList, output, inputs)) return err;
  }
  if (!batch.summaryJson.empty()) {
    if (Error err = checkReportFile("--summary-json", batch.summaryJson, output, inputs)) {
      return err;
    }
  }
  if (!batch.failedList.empty() && !batch.summaryJson.empty() &&
      (batch.failedList == batch.summaryJson ||
       (batch.failedList != "-" && batch.summaryJson != "-" &&
        FileName(batch.failedList).SameAs(FileName(batch.summaryJson))))) {
    return Error::New("--failed-list and --summary-json both name '" + batch.summaryJson +
                      "'; choose two files");
  }
  return Error();
}

Error WriteReportFile(const std::string& path, const std::string& text) {
  if (path == "-") {
    std::cout << text;
    return FlushStandardOutput();
  }
  Result<std::string> target = FollowSymlinks(path);
  if (!target.ok()) return target.error();
  return ReplaceFile(*target, text, NewFileMode());
}

}  // namespace pelko
