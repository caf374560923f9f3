/*
 * Tests the shared command-line helpers: the progress check under different kinds of standard
 * output, the output flags declared on a command group, and the two small lookups. The progress
 * cases swap the process's real standard output for a pseudo-terminal or a pipe while the check
 * runs. The flag cases build a small application with a group and a sub-command and parse whole
 * command lines.
 */
#include "commands/common_flags.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/application.h"
#include "platform/test_system.h"

namespace pelko {
namespace {

// Runs `fn` with standard output on a pseudo-terminal or on a pipe, as a user would run the
// program on a console or redirected, and restores the real standard output afterwards.
template <class Fn>
auto WithStandardOutput(bool terminal, Fn fn) {
  auto pair = terminal ? OpenPseudoTerminal(0) : OpenPipe();
  // A non-fatal check, since the fatal kind can only return from a void function and this one
  // returns the result of `fn`. On failure the test goes on with default handles.
  EXPECT_TRUE(pair.ok()) << pair.error().Text();
  auto [primary, secondary] = pair.ok() ? *pair : std::pair{FileHandle(), FileHandle()};
  // clang 14 lets a lambda capture a structured binding only through an initialiser.
  auto result = [&, out = secondary] {
    // The swap lives only inside this lambda, so its destructor puts the real output back before
    // the handles are closed below.
    StandardOutputSwap swap(out);
    return fn();
  }();
  for (FileHandle file : {primary, secondary}) CloseFile(file);
  return result;
}

TEST(ValidateProgressFlag, NeedsAnOutputAwayFromTheTerminal) {
  // The terminal is the demanding setting: there -p is refused unless -o or -m is given. The last
  // row drops both but redirects the output, and passes.
  const struct Case {
    const char* name;
    bool progress;
    std::string outputFile;
    bool multi;
    bool terminal;
    bool refused;
  } cases[] = {
      {"no bar on a terminal", false, "", false, true, false},
      {"bar on a terminal", true, "", false, true, true},
      {"bar with -o", true, "out.txt", false, true, false},
      {"bar with -o -", true, "-", false, true, false},
      {"bar with -m", true, "", true, true, false},
      {"bar with redirected output", true, "", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OutputFlags flags;
    flags.ShowProgress = c.progress;
    flags.OutputFile = c.outputFile;
    flags.MultiFileOut = c.multi;
    // Only the check runs under the swapped output; the expectations come after it is restored, so
    // their messages reach the real one.
    Error err = WithStandardOutput(c.terminal, [&] { return validateProgressFlag(flags); });
    if (c.refused) {
      EXPECT_EQ(err.Text(),
                "The --progress / -p option can only be used when redirecting stdout, or in "
                "combination with -o or -m.");
    } else {
      EXPECT_TRUE(err.ok()) << err.Text();
    }
  }
}

// The flags and their check on a group reach its sub-command's line wherever they stand, and
// land in the record they are bound to.
TEST(AddFileHandlingFlagsTo, GroupFlagsAcceptedAfterTheSubCommand) {
  // The rows put the flags after the sub-command, before it as the combined short form -mp, and in
  // their long forms, with and without an equals sign.
  const struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string outputFile;
    bool multi;
    bool progress;
  } cases[] = {
      {"after the sub-command",
       {"redact", "with", "-o", "out.pdf", "-p", "ex", "a.pdf"},
       "out.pdf",
       false,
       true},
      {"before the sub-command", {"redact", "-mp", "with", "ex", "a.pdf"}, "", true, true},
      {"long forms",
       {"redact", "with", "--output-file=x", "--multiple-files", "ex", "a"},
       "x",
       true,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OutputFlags flags;
    std::ostringstream out, err;
    cli::Application app("tool", "tool");
    app.SetOutput(out, err);
    cli::Command& redact = app.AddCommand("redact", "Redact.");
    // Declared on the group only, before the sub-command exists; `with` itself gets nothing but
    // its arguments.
    addFileHandlingFlagsTo(flags, redact);
    cli::Command& with = redact.AddCommand("with", "With.");
    std::string name;
    std::vector<std::string> files;
    with.Arg("name", "N").Bind(&name);
    with.Arg("files", "F").Bind(&files);
    bool ran = false;
    with.Action([&] {
      ran = true;
      return Error();
    });
    Error result = app.Run(c.words);
    EXPECT_TRUE(result.ok()) << result.Text();
    // A successful result alone would not show that the line reached the sub-command's action.
    EXPECT_TRUE(ran);
    EXPECT_EQ(flags.OutputFile, c.outputFile);
    EXPECT_EQ(flags.MultiFileOut, c.multi);
    EXPECT_EQ(flags.ShowProgress, c.progress);
  }
}

TEST(ReadModes, MapsTheThreeFormatNames) {
  // The size check makes a fourth name fail the test, which the lookups below would not notice.
  EXPECT_EQ(readModes().size(), 3u);
  EXPECT_EQ(readModes().at("pdf"), ReadMode::ReadPDF);
  EXPECT_EQ(readModes().at("txt"), ReadMode::ReadText);
  EXPECT_EQ(readModes().at("kldoc"), ReadMode::ReadKldoc);
}

TEST(ReadProfileArgsFor, EmptyNameMeansNoProfile) {
  ReadProfileArgs none = readProfileArgsFor("");
  EXPECT_FALSE(none.UseReadProfile);
  EXPECT_EQ(none.ProfileName, "");
  ReadProfileArgs german = readProfileArgsFor("german");
  EXPECT_TRUE(german.UseReadProfile);
  EXPECT_EQ(german.ProfileName, "german");
}

}  // namespace
}  // namespace pelko
