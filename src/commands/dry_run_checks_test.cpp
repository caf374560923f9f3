/*
 * Runs DryRunProblems against real files in a temporary directory and compares the complete list
 * of messages, so an extra, missing or reordered line fails. The first test covers directories and
 * outputs through a table of cases, the second covers listed names and plain inputs.
 */
#include "commands/dry_run_checks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/temp_dir.h"

namespace pelko {
namespace {

using Lines = std::vector<std::string>;

TEST(DryRunProblems, OutputDirectoriesMustBeMakeableAndFilesNeedTheirDirectory) {
  TempDir dir("pelko-dry-run-");
  // Relative paths in the cases resolve inside the temporary directory, which keeps the expected
  // messages free of its name.
  ChangeDir here(dir.path());
  dir.WriteFile("file", "x");
  std::filesystem::create_directories("out/sub");
  dir.WriteFile("out/taken", "x");
  std::filesystem::create_directory("out/sub/x.json");  // an output name held by a directory
  // The targets are filled by position: inputs, listed, outputs, outputsMakeDirectories, files,
  // outputDir. Reordering the fields of DryRunTargets would change what these cases mean.
  const struct Case {
    const char* name;
    DryRunTargets targets;
    Lines problems;
  } cases[] = {
      {"new directories under an output directory",
       {{}, {}, {"out/new/a/x.json", "out/new/b/y.json"}, true, {}, "out"},
       {}},
      {"the output directory is a file",
       {{}, {}, {"file/a/x.json", "file/b/x.json"}, true, {}, "file"},
       {"--output-dir 'file' is blocked by the file 'file'"}},
      {"the output directory lies below a file",
       {{}, {}, {"file/out/x.json"}, true, {}, "file/out"},
       {"--output-dir 'file/out' is blocked by the file 'file'"}},
      {"a directory below the output directory is a file",
       {{}, {}, {"out/taken/x.json", "out/taken/y.json", "out/z.json"}, true, {}, "out"},
       {"cannot create the directory 'out/taken': 'out/taken' is not a directory"}},
      {"an output held by a directory",
       {{}, {}, {"out/sub/x.json"}, false, {}, ""},
       {"the output 'out/sub/x.json' is a directory"}},
      {"beside the inputs nothing is made",
       {{}, {}, {"gone/x.json"}, false, {}, ""},
       {"the directory 'gone' does not exist"}},
      {"the -o file and the reports",
       {{}, {}, {}, false, {"all.csv", "gone/f.txt", "file/s.json"}, ""},
       {"'file' is not a directory", "the directory 'gone' does not exist"}},
  };
  // All cases share one directory tree, which works because the checks leave it unchanged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DryRunProblems(c.targets), c.problems);
  }
}

TEST(DryRunProblems, ListedNamesMustBeFilesAndNoInputADirectory) {
  TempDir dir("pelko-dry-run-");
  ChangeDir here(dir.path());
  dir.WriteFile("a.txt", "x");
  std::filesystem::create_directory("d");
  DryRunTargets targets;
  // "d" appears twice and "missing.txt" once, so the two expectations show both how listed names
  // are excluded and how repeats are treated.
  targets.inputs = {"a.txt", "d", "a.txt", "missing.txt", "d"};
  targets.listed = {"a.txt", "missing.txt", "d"};
  EXPECT_EQ(DryRunProblems(targets),
            (Lines{"--from-list names 'missing.txt', which does not exist",
                   "--from-list names 'd', which is a directory, not a regular file"}))
      << "a name the list gives is said once, as the list's";
  // Without the list, "d" is reported once per occurrence, and "missing.txt" gives no line because
  // a missing plain input is not checked here.
  targets.listed.clear();
  EXPECT_EQ(DryRunProblems(targets), (Lines{"d is a directory", "d is a directory"}));
}

}  // namespace
}  // namespace pelko
