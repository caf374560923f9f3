/*
 * Checks when the progress bar may be shown, first from the flags alone, then with standard output
 * swapped for a pseudo-terminal, a pipe and a closed descriptor. WithStandardOutput does the
 * swapping, and the probes only store their answers, which are checked once the real output is
 * back.
 */
#include "config/global_flags.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

namespace pelko {
namespace {

TEST(GlobalFlags, IsOutputSpecified) {
  const struct Case {
    std::string outputFile;
    bool multi;
    bool specified;
  } cases[] = {{"", false, false}, {"out.txt", false, true}, {"-", false, true}, {"", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outputFile + (c.multi ? " -m" : ""));
    GlobalFlags flags;
    flags.OutputFile = c.outputFile;
    flags.MultiFileOut = c.multi;
    EXPECT_EQ(flags.IsOutputSpecified(), c.specified);
    // Checked only for these cases, because without an output the answer depends on where the
    // test's own standard output goes.
    if (c.specified) {
      EXPECT_TRUE(flags.CanShowProgressBar());
    }
  }
}

// Puts `fd` (or nothing, for -1) in place of standard output while `probe` runs.
template <class Probe>
void WithStandardOutput(int fd, Probe probe) {
  // Text still buffered could otherwise end up in the substitute descriptor.
  fflush(stdout);
  int saved = ::dup(STDOUT_FILENO);
  if (fd >= 0) {
    ::dup2(fd, STDOUT_FILENO);
  } else {
    ::close(STDOUT_FILENO);
  }
  probe();
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
}

TEST(GlobalFlags, ProgressBarOnlyWhenResultsDoNotGoToTheTerminal) {
  int pty = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(pty, 0);
  ASSERT_EQ(::grantpt(pty), 0);
  ASSERT_EQ(::unlockpt(pty), 0);
  int terminal = ::open(::ptsname(pty), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);

  GlobalFlags plain;
  // Each starts as the opposite of what is expected, so a probe that never ran fails the test.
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
  WithStandardOutput(-1, [&] { closedRedirected = IsOutputRedirected(); });

  EXPECT_FALSE(terminalRedirected);
  EXPECT_FALSE(terminalBar);
  EXPECT_TRUE(pipeRedirected);
  EXPECT_TRUE(pipeBar);
  EXPECT_TRUE(closedRedirected);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  ::close(terminal);
  ::close(pty);
}

}  // namespace
}  // namespace pelko
