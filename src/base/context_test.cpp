/*
 * Checks the cancellation token and the grace timer built on it, partly single-threaded and partly
 * with real threads racing. The tests follow one state through its handles: a cancel made through
 * any copy must show in the others, travel down to children and run the registered callbacks once.
 * Races are arranged with latches where the order matters, and time limits are used where a wait
 * has to end or has to last. The GraceContext tests keep a copied handle beyond the owner's scope
 * to see what its destructor did.
 */
#include "base/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "testing/latch.h"

namespace pelko {
namespace {

using namespace std::chrono_literals;

TEST(Context, CancelReportsTheOneCancellationError) {
  Context ctx = Context::WithCancel();
  EXPECT_TRUE(ctx.Err().ok());
  ctx.Cancel();
  EXPECT_TRUE(ctx.IsCanceled());
  EXPECT_TRUE(ctx.Err().SameAs(ErrCanceled()));
}

TEST(Context, BackgroundIsNeverCancelled) {
  Context bg = Context::Background();
  // Must be a no-op: a background context that could be cancelled would stop unrelated work. The
  // wait below then has to run out its 1 ms and return false.
  bg.Cancel();
  EXPECT_FALSE(bg.IsCanceled());
  EXPECT_FALSE(bg.WaitFor(1ms));
}

TEST(Context, ChildFollowsParentNotTheOtherWay) {
  Context parent = Context::WithCancel();
  Context child = parent.Child();
  // Two levels down, so the parent's cancel has to travel through `child` to get here.
  Context grandchild = child.Child();
  Context sibling = parent.Child();
  sibling.Cancel();
  EXPECT_FALSE(parent.IsCanceled());
  EXPECT_FALSE(child.IsCanceled());
  parent.Cancel();
  EXPECT_TRUE(child.IsCanceled());
  EXPECT_TRUE(grandchild.IsCanceled());
}

TEST(Context, CarriesItsSpoolPlaceToCopiesAndChildrenAndStaysTheSameContext) {
  Context root = Context::WithCancel();
  EXPECT_EQ(root.Spool(), nullptr);
  // The context only carries the place, so any pointer tells it apart.
  std::shared_ptr<SpoolPlace> place(reinterpret_cast<SpoolPlace*>(&root), [](SpoolPlace*) {});
  // `place` points at `root` with a deleter that does nothing, so dropping the last handle frees
  // nothing.
  Context spooled = root.WithSpool(place);
  Context copy = spooled;  // NOLINT(performance-unnecessary-copy-initialization): the subject
  EXPECT_EQ(spooled.Spool(), place.get());
  EXPECT_EQ(copy.Spool(), place.get());
  EXPECT_EQ(spooled.Child().Spool(), place.get());
  EXPECT_EQ(root.Spool(), nullptr) << "the original carries none";
  Context child = spooled.Child();
  spooled.Cancel();
  EXPECT_TRUE(root.IsCanceled()) << "the same context, not a child";
  EXPECT_TRUE(child.IsCanceled());
}

TEST(Context, ChildOfCancelledIsCancelled) {
  Context parent = Context::WithCancel();
  parent.Cancel();
  // The child is made after the only Cancel, so no later notification can reach it; it has to be
  // born cancelled.
  EXPECT_TRUE(parent.Child().IsCanceled());
}

TEST(Context, WaitForReturnsEarlyOnCancel) {
  Context ctx = Context::WithCancel();
  // Whether the cancel comes before or during the wait, the wait must end well short of 10 s.
  std::thread t([&] { ctx.Cancel(); });
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(ctx.WaitFor(10s));
  // A missed cancel would fail both checks, since the wait would return false after 10 s. The 5 s
  // limit leaves room for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  t.join();
}

TEST(Context, CallbacksRunOnceAndRemovedOnesNever) {
  Context ctx = Context::WithCancel();
  int ran = 0, removed = 0;
  ctx.OnCancel([&] { ++ran; });
  uint64_t id = ctx.OnCancel([&] { ++removed; });
  ctx.RemoveCallback(id);
  ctx.Cancel();
  ctx.Cancel();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(removed, 0);
  int late = 0;
  // Registering after the cancel runs the callback on this thread before OnCancel returns, so
  // `late` can be read without synchronisation.
  EXPECT_EQ(ctx.OnCancel([&] { ++late; }), 0u);
  EXPECT_EQ(late, 1);
}

// Once RemoveCallback returns, the callback never runs, also when Cancel is already busy with an
// earlier one: the caller may free what the callback uses (a transfer's stack frame).
TEST(Context, CallbackRemovedWhileCancelRunsAnEarlierOneNeverRuns) {
  Context ctx = Context::WithCancel();
  Latch firstRunning(1), secondRemoved(1);
  std::atomic<bool> secondRan{false};
  // Blocks inside Cancel on purpose, holding the canceller between the two callbacks while the
  // test removes the second.
  CancelCallbackScope first(ctx, [&] {
    firstRunning.count_down();
    secondRemoved.wait();
  });
  auto second = std::make_unique<CancelCallbackScope>(ctx, [&] { secondRan = true; });
  std::thread canceller([&] { ctx.Cancel(); });
  firstRunning.wait();
  // Has to return while the first callback is still blocked. If removal waited for that callback,
  // the test would deadlock, because the callback is released only on the next line.
  second.reset();
  secondRemoved.count_down();
  canceller.join();
  EXPECT_FALSE(secondRan);
}

TEST(Context, CancelFromManyThreadsHasOneEffect) {
  for (int round = 0; round < 50; ++round) {
    Context ctx = Context::WithCancel();
    Context child = ctx.Child();
    std::atomic<int> calls{0};
    ctx.OnCancel([&] { calls++; });
    Latch go(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&] {
        go.arrive_and_wait();
        ctx.Cancel();
        // Also holds for a thread that lost the race: its own Cancel has returned, so the error
        // must already be visible to it.
        EXPECT_TRUE(ctx.Err().SameAs(ErrCanceled()));
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(child.IsCanceled());
  }
}

TEST(GraceContext, OutlivesItsParentByTheGraceOnly) {
  Context parent = Context::WithCancel();
  GraceContext grace(parent, 20ms);
  EXPECT_FALSE(grace.ctx().WaitFor(5ms)) << "cancelled while the parent is live";
  // Taken before the cancel, so the measured time cannot come out shorter than the grace. A grace
  // counted from construction would end about 15 ms after the cancel, following the 5 ms wait, and
  // fail the 20 ms check.
  const auto cancelled = std::chrono::steady_clock::now();
  parent.Cancel();
  EXPECT_FALSE(grace.ctx().IsCanceled()) << "cancelled with the parent, not after the grace";
  grace.ctx().Wait();
  EXPECT_GE(std::chrono::steady_clock::now() - cancelled, 20ms);
  EXPECT_TRUE(grace.ctx().Err().SameAs(ErrCanceled()));
}

TEST(GraceContext, EndsWithItsOwnerWhateverTheGrace) {
  Context parent = Context::WithCancel();
  // Context has no default constructor, so a background one holds the place until a real handle is
  // assigned.
  Context seen = Context::Background();
  {
    GraceContext live(parent, 1h);
    seen = live.ctx();
  }
  EXPECT_TRUE(seen.IsCanceled());
  {
    GraceContext waiting(parent, 1h);
    seen = waiting.ctx();
    // Starts the hour, so the destructor now has to interrupt the grace itself; in the block above
    // it interrupted the wait for the parent.
    parent.Cancel();
    EXPECT_FALSE(seen.IsCanceled());
  }  // must not wait for the hour
  EXPECT_TRUE(seen.IsCanceled());
}

TEST(GraceContext, UnderTheBackgroundOnlyItsOwnerEndsIt) {
  Context seen = Context::Background();
  {
    // With a grace of 1 ns, a timer that started without a parent cancel would show within the 5
    // ms wait.
    GraceContext grace(Context::Background(), 1ns);
    seen = grace.ctx();
    EXPECT_FALSE(seen.WaitFor(5ms));
  }
  EXPECT_TRUE(seen.IsCanceled());
}

}  // namespace
}  // namespace pelko
