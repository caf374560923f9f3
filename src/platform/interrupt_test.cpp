#include "platform/interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "base/context.h"

namespace pelko {
namespace {

bool Pending(int signal) {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, signal) == 1;
}

// Takes a pending signal back, so that the next case and the process end start clean.
void Consume(int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  int got = 0;
  ASSERT_EQ(sigwait(&set, &got), 0);
  EXPECT_EQ(got, signal);
}

// Runs in its own executable: it blocks the stop signals for the whole process, as main does.
TEST(HandleInterrupt, EachStopSignalCancelsOnceLaterOnesAreAbsorbed) {
  BlockInterrupts();
  struct Case {
    int signal;
    int exitStatus;
  };
  EXPECT_EQ(StopExitStatus(), 0) << "before any signal";
  for (const Case& c : {Case{SIGTERM, 143}, Case{SIGINT, 0}, Case{SIGHUP, 129}}) {
    SCOPED_TRACE(c.signal);
    Context ctx = Context::WithCancel();
    int statusAtCancel = -1;
    std::thread watcher(handleInterrupt, [ctx, &statusAtCancel] {
      statusAtCancel = StopExitStatus();
      ctx.Cancel();
    });
    ASSERT_EQ(::kill(::getpid(), c.signal), 0);
    ctx.Wait();
    watcher.join();
    EXPECT_EQ(statusAtCancel, c.exitStatus) << "recorded before the cancel";

    ASSERT_EQ(::kill(::getpid(), c.signal), 0);
    EXPECT_TRUE(Pending(c.signal)) << "a second signal is held, not delivered";
    Consume(c.signal);
  }
}

TEST(HandleInterrupt, AWriteToAClosedPipeFailsInsteadOfEndingTheProcess) {
  BlockInterrupts();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  errno = 0;
  EXPECT_EQ(::write(fds[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  ::close(fds[1]);
}

}  // namespace
}  // namespace pelko
