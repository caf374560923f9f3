/*
 * Checks the path rules on plain strings and the replace check on real files in a temporary
 * directory. The string tests touch no disk, so their names need not exist. Each table case is
 * traced by its input or its name, which tells a failing row from the others.
 */
#include "output/sinks/output_file_names.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/temp_dir.h"

namespace pelko {
namespace {

TEST(replaceFileExtension, Cases) {
  struct Case {
    std::string input;
    std::string extension;
    std::string want;
  };
  // The dot is looked for in the file name alone, so "docs.v2/readme" gains an extension and its
  // directory keeps ".v2".
  const Case cases[] = {
      {"scan.pdf", ".ocr.txt", "scan.ocr.txt"},
      {"docs/invoice.pdf", ".json", "docs/invoice.json"},
      {"archive.tar.gz", ".csv", "archive.tar.csv"},
      {"README", ".redacted.pdf", "README.redacted.pdf"},
      {".pdf", ".ocr.txt", ".ocr.txt"},
      // Beyond the five: the directory part is cleaned, the name is kept.
      {"./scan.pdf", ".json", "scan.json"},
      {"a//b/./../c/x.pdf", ".json", "a/c/x.json"},
      {"/abs/x.pdf", ".csv", "/abs/x.csv"},
      {"../up/x.pdf", ".csv", "../up/x.csv"},
      {"docs.v2/readme", ".csv", "docs.v2/readme.csv"},
      {"x.pdf/", ".csv", "x.csv"},
      {"a\\b.pdf", ".csv", "a\\b.csv"},  // a backslash is part of a POSIX name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(replaceFileExtension(c.input, c.extension), c.want);
  }
}

TEST(OutputFileFor, PlacesTheCleanedRelativePathUnderTheDirectory) {
  const struct Case {
    std::string input, outputDir, want;
  } cases[] = {
      {"a/b/x.pdf", "", "a/b/x.json"},
      {"a/b/x.pdf", "out", "out/a/b/x.json"},
      {"./a/../b/x.pdf", "out/", "out/b/x.json"},
      {"x.pdf", "../results", "../results/x.json"},
      {"x.pdf", "/abs", "/abs/x.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + " under " + c.outputDir);
    EXPECT_EQ(OutputFileFor(c.input, ".json", c.outputDir), c.want);
  }
}

TEST(CheckInputsBelowCurrentDirectory, RefusesAbsoluteAndClimbingPaths) {
  // "a/../b.pdf" climbs no higher than where it began, and "..x" is an ordinary name that begins
  // with two dots.
  EXPECT_FALSE(CheckInputsBelowCurrentDirectory({"a.pdf", "a/../b.pdf", "..x/y.pdf", "./c"}));
  for (const std::string refused : {"/a.pdf", "../a.pdf", "a/../../b.pdf", ".."}) {
    SCOPED_TRACE(refused);
    // A good input comes first, to show that the loop goes on to later ones. The message quotes
    // the path as it was given, not its cleaned form.
    EXPECT_EQ(CheckInputsBelowCurrentDirectory({"ok.pdf", refused}).Text(),
              "--output-dir needs inputs below the current directory, not '" + refused + "'");
  }
}

TEST(CheckOutputsDoNotReplaceInputs, RefusesOutputsOntoInputs) {
  TempDir dir;
  dir.WriteFile("data.csv", "a,b\n");
  dir.WriteFile("scan.pdf", "%PDF");
  dir.WriteFile("scan.ocr.txt", "text");
  std::filesystem::create_directory(dir.Path("sub"));
  // The link points back at the temporary directory, so "sub/loop/scan.ocr.txt" and "scan.ocr.txt"
  // are one file under two cleaned paths, and only the file identity can match them.
  std::filesystem::create_symlink(dir.path(), dir.Path("sub/loop"));
  // The cases use relative names, which must resolve inside the temporary directory. Declared
  // after `dir`, so it is destroyed first.
  ChangeDir cd(dir.path());
  struct Case {
    const char* name;
    std::vector<std::string> inputs;
    std::string extension;
    std::string want;  // empty: accepted
  };
  // In the first case "scan.pdf" maps to "scan.csv", which is no input, so the check has to reach
  // the second name. "scan.ocr.txt" as the only input passes because just ".txt" is replaced,
  // which gives "scan.ocr.ocr.txt".
  const Case cases[] = {
      {"an input already named like its output",
       {"scan.pdf", "data.csv"},
       ".csv",
       "the output file for 'data.csv' would replace the input; use -o to write the results "
       "elsewhere"},
      {"spelled with ./",
       {"./data.csv"},
       ".csv",
       "the output file for './data.csv' would replace the input; use -o to write the results "
       "elsewhere"},
      {"another input is the output",
       {"scan.pdf", "scan.ocr.txt"},
       ".ocr.txt",
       "the output file for 'scan.pdf' would replace the input 'scan.ocr.txt'; use -o to write "
       "the results elsewhere"},
      {"the same file through a link",
       {"scan.pdf", "sub/loop/scan.ocr.txt"},
       ".ocr.txt",
       "the output file for 'scan.pdf' would replace the input 'sub/loop/scan.ocr.txt'; use -o "
       "to write the results elsewhere"},
      {"other extension", {"data.csv", "scan.pdf"}, ".json", ""},
      {"an existing output that is no input is fine", {"scan.pdf"}, ".ocr.txt", ""},
      {"a result of the output name is not an input", {"scan.ocr.txt"}, ".ocr.txt", ""},
      {"no inputs", {}, ".csv", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An accepted run returns an Error with empty text, so one comparison covers both outcomes.
    EXPECT_EQ(CheckOutputsDoNotReplaceInputs(c.inputs, c.extension).Text(), c.want);
  }
}

}  // namespace
}  // namespace pelko
