/*
 * Collects the reasons a run could not start, as finished sentences, without creating or writing
 * anything. DryRunProblems reduces the outputs and other files to their parent directories and
 * passes each distinct one to directoryProblem, which walks up to the nearest existing path and
 * words the obstacle found there. Checks on the individual outputs, listed names and inputs
 * follow. The order of these steps is the order of the returned lines.
 */
#include "commands/dry_run_checks.h"

#include <filesystem>
#include <set>
#include <unordered_set>

#include "platform/file_kind.h"

namespace pelko {

namespace {

// A bare name such as "all.csv" has an empty parent path, so it becomes "." and can be checked
// like a named directory.
std::string parentOf(const std::string& file) {
  std::string dir = std::filesystem::path(file).parent_path().string();
  return dir.empty() ? "." : dir;
}

// The nearest of `dir` and its parents that exists, or "" when none does (a relative path whose
// first element is missing stands in the current directory, which exists).
std::string nearestExisting(const std::string& dir) {
  // With only "out" present, "out/new/a" is tried first, then "out/new", and the walk stops at
  // "out".
  std::filesystem::path at(dir);
  while (!at.empty() && FileKindOf(at.string()) == FileKind::kMissing) at = at.parent_path();
  return at.empty() ? "." : at.string();
}

// The problem of writing files into `dir`, which the run creates when `created`, or "".
std::string directoryProblem(const std::string& dir, bool created, const std::string& outputDir) {
  const std::string existing = nearestExisting(dir);
  // The nearest existing path is no directory, so nothing can be made below it; the branches
  // inside only choose the wording.
  if (FileKindOf(existing) != FileKind::kDirectory) {
    const std::filesystem::path normal = std::filesystem::path(outputDir).lexically_normal();
    // Both sides are normalized as text, so "out/./a" and "out/a" count as the same directory.
    if (!outputDir.empty() && std::filesystem::path(dir).lexically_normal() == normal) {
      return "--output-dir '" + outputDir + "' is blocked by the file '" + existing + "'";
    }
    if (created) {
      return "cannot create the directory '" + dir + "': '" + existing + "' is not a directory";
    }
    // For a file named "file", the directory "file" is itself the obstacle, while "file/sub" is
    // reported as missing.
    return existing == dir ? "'" + dir + "' is not a directory"
                           : "the directory '" + dir + "' does not exist";
  }
  if (existing != dir && !created) return "the directory '" + dir + "' does not exist";
  // Access is asked of the existing ancestor because the first new entry would be made there: for
  // "out/new/a" with only "out" present, that is "out".
  if (Error err = CheckCanCreateIn(existing)) {
    return (existing == dir ? "cannot create files in '" + dir + "': "
                            : "cannot create the directory '" + dir + "': ") +
           err.Text();
  }
  return "";
}

}  // namespace

std::vector<std::string> DryRunProblems(const DryRunTargets& targets) {
  std::vector<std::string> problems;
  // Directories first: one blocked directory would otherwise show once per output.
  if (!targets.outputDir.empty()) {
    std::string problem = directoryProblem(targets.outputDir, true, targets.outputDir);
    if (!problem.empty()) problems.push_back(problem);
  }
  // A set keeps one entry per directory and sorts them, so many outputs in one place give one line
  // and the order does not depend on the plan.
  std::set<std::string> outputDirs;
  for (const std::string& output : targets.outputs) outputDirs.insert(parentOf(output));
  if (!problems.empty()) outputDirs.clear();  // all of them lie under the blocked one
  for (const std::string& dir : outputDirs) {
    std::string problem = directoryProblem(dir, targets.outputsMakeDirectories, targets.outputDir);
    if (!problem.empty()) problems.push_back(problem);
  }
  std::set<std::string> fileDirs;
  for (const std::string& file : targets.files) fileDirs.insert(parentOf(file));
  for (const std::string& dir : fileDirs) {
    // These directories are never created by the run, and the empty output directory keeps the
    // --output-dir wording out of the message.
    std::string problem = directoryProblem(dir, false, "");
    if (!problem.empty()) problems.push_back(problem);
  }
  for (const std::string& output : targets.outputs) {
    if (FileKindOf(output) == FileKind::kDirectory) {
      problems.push_back("the output '" + output + "' is a directory");
    }
  }
  const std::unordered_set<std::string> listed(targets.listed.begin(), targets.listed.end());
  // The loop follows the vector, not the set, so the lines keep the order of the list.
  for (const std::string& name : targets.listed) {
    const FileKind kind = FileKindOf(name);
    if (kind == FileKind::kMissing) {
      problems.push_back("--from-list names '" + name + "', which does not exist");
    } else if (kind != FileKind::kRegular) {
      problems.push_back("--from-list names '" + name + "', which is " + FileKindName(kind) +
                         ", not a regular file");
    }
  }
  for (const std::string& input : targets.inputs) {
    // Names from the list were already judged above. Of the remaining inputs only directories are
    // reported here; a missing one adds no line.
    if (!listed.count(input) && FileKindOf(input) == FileKind::kDirectory) {
      problems.push_back(input + " is a directory");
    }
  }
  return problems;
}

}  // namespace pelko
