/*
 * Checks terminal detection and width against a pseudo-terminal, a pipe and a closed descriptor,
 * so no real terminal is needed.
 */
#include "platform/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

namespace pelko {
namespace {

// A pseudo-terminal pair, closed on scope exit.
struct Pty {
  int master = -1;
  int slave = -1;
  Pty() {
    // O_NOCTTY keeps the pair from becoming the test process's controlling terminal.
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    // On failure slave stays -1, which the tests assert against before using it; the destructor
    // still closes an opened master.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
};

TEST(Terminal, PseudoTerminalIsATerminalWithItsWidth) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  struct winsize ws {};
  ws.ws_col = 123;
  ws.ws_row = 40;
  ASSERT_EQ(::ioctl(pty.slave, TIOCSWINSZ, &ws), 0);
  EXPECT_TRUE(IsTerminal(FileHandle::FromNative(pty.slave)));
  EXPECT_EQ(TerminalWidth(FileHandle::FromNative(pty.slave)), 123);
}

TEST(Terminal, PipesAndClosedDescriptorsAreNot) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_FALSE(IsTerminal(FileHandle::FromNative(fds[1])));
  EXPECT_EQ(TerminalWidth(FileHandle::FromNative(fds[1])), std::nullopt);
  ::close(fds[0]);
  ::close(fds[1]);
  // The closed number is asked about before anything else is opened, since a new file could take
  // it over.
  EXPECT_FALSE(IsTerminal(FileHandle::FromNative(fds[1])));
  EXPECT_EQ(TerminalWidth(FileHandle::FromNative(fds[1])), std::nullopt);
}

TEST(Terminal, ZeroWidthIsUnknown) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  struct winsize ws {};
  ASSERT_EQ(::ioctl(pty.slave, TIOCSWINSZ, &ws), 0);
  EXPECT_EQ(TerminalWidth(FileHandle::FromNative(pty.slave)), std::nullopt);
}

}  // namespace
}  // namespace pelko
