#include "platform/interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "base/context.h"

namespace pelko {
namespace {

bool InterruptPending() {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, SIGINT) == 1;
}

// Runs in its own executable: it blocks SIGINT for the whole process, as main does.
TEST(HandleInterrupt, FirstInterruptCancelsLaterOnesAreAbsorbed) {
  BlockInterrupts();
  Context ctx = Context::WithCancel();
  std::thread watcher(handleInterrupt, [ctx] { ctx.Cancel(); });

  ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
  ctx.Wait();
  watcher.join();
  EXPECT_TRUE(ctx.Err().SameAs(ErrCanceled()));

  ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
  EXPECT_TRUE(InterruptPending()) << "a second interrupt is held, not delivered";
  // Take it back so the process ends normally.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  int signal = 0;
  ASSERT_EQ(sigwait(&set, &signal), 0);
  EXPECT_EQ(signal, SIGINT);
}

}  // namespace
}  // namespace pelko
