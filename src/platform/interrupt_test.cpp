#include "platform/interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "base/context.h"
#include "platform/file_stream.h"
#include "platform/test_system.h"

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

TEST(StandardOutput, AReaderThatGoesAwayStopsTheRunAndReadsAsTheCancellation) {
  BlockInterrupts();
  auto pipe = OpenPipe();
  ASSERT_TRUE(pipe.ok()) << pipe.error().Text();
  CloseFile(pipe->first);
  {
    StandardOutputSwap swap(pipe->second);
    auto unregistered = StandardOutput()->Write("result\n");
    EXPECT_EQ(unregistered.error().Text(), "write /dev/stdout: broken pipe");

    int stops = 0;
    OnStandardOutputClosed([&stops] { ++stops; });
    auto written = StandardOutput()->Write("result\n");
    EXPECT_TRUE(written.error().RootCause().SameAs(ErrCanceled())) << written.error().Text();
    EXPECT_EQ(written.error().Text(), "write /dev/stdout: broken pipe: context canceled");
    EXPECT_EQ(stops, 1);
    // After a failed std::cout the reason is gone; the closed reader is still found.
    EXPECT_TRUE(StandardOutputWriteError(0).RootCause().SameAs(ErrCanceled()));
    EXPECT_EQ(stops, 2);
    // Any other failure is reported as it is.
    EXPECT_EQ(StandardOutputWriteError(ENOSPC).Text(),
              "write /dev/stdout: no space left on device");
    OnStandardOutputClosed(nullptr);
  }
  CloseFile(pipe->second);
}

}  // namespace
}  // namespace pelko
