#include "commands/output_flags.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/test_system.h"

namespace pelko {
namespace {

TEST(OutputFlags, IsOutputSpecified) {
  const struct Case {
    std::string outputFile;
    bool multi;
    bool specified;
  } cases[] = {{"", false, false}, {"out.txt", false, true}, {"-", false, true}, {"", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outputFile + (c.multi ? " -m" : ""));
    OutputFlags flags;
    flags.OutputFile = c.outputFile;
    flags.MultiFileOut = c.multi;
    EXPECT_EQ(flags.IsOutputSpecified(), c.specified);
    if (c.specified) {
      EXPECT_TRUE(flags.CanShowProgressBar());
    }
  }
}

// Puts `file` (or nothing, for no file) in place of standard output while `probe` runs.
template <class Probe>
void WithStandardOutput(FileHandle file, Probe probe) {
  StandardOutputSwap swap(file);
  probe();
}

TEST(OutputFlags, ProgressBarOnlyWhenResultsDoNotGoToTheTerminal) {
  auto pseudoTerminal = OpenPseudoTerminal(0);
  ASSERT_TRUE(pseudoTerminal.ok()) << pseudoTerminal.error().Text();
  auto [pty, terminal] = *pseudoTerminal;
  auto pipe = OpenPipe();
  ASSERT_TRUE(pipe.ok()) << pipe.error().Text();
  FileHandle pipeFds[2] = {pipe->first, pipe->second};

  OutputFlags plain;
  bool terminalRedirected = true, terminalBar = true, pipeRedirected = false, pipeBar = false,
       closedRedirected = false;
  WithStandardOutput(terminal, [&] {
    terminalRedirected = IsOutputRedirected();
    terminalBar = plain.CanShowProgressBar();
  });
  WithStandardOutput(pipeFds[1], [&] {
    pipeRedirected = IsOutputRedirected();
    pipeBar = plain.CanShowProgressBar();
  });
  WithStandardOutput(FileHandle(), [&] { closedRedirected = IsOutputRedirected(); });

  EXPECT_FALSE(terminalRedirected);
  EXPECT_FALSE(terminalBar);
  EXPECT_TRUE(pipeRedirected);
  EXPECT_TRUE(pipeBar);
  EXPECT_TRUE(closedRedirected);
  for (FileHandle file : {pipeFds[0], pipeFds[1], terminal, pty}) CloseFile(file);
}

}  // namespace
}  // namespace pelko
