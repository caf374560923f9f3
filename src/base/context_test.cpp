#include "base/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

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
  bg.Cancel();
  EXPECT_FALSE(bg.IsCanceled());
  EXPECT_FALSE(bg.WaitFor(1ms));
}

TEST(Context, ChildFollowsParentNotTheOtherWay) {
  Context parent = Context::WithCancel();
  Context child = parent.Child();
  Context grandchild = child.Child();
  Context sibling = parent.Child();
  sibling.Cancel();
  EXPECT_FALSE(parent.IsCanceled());
  EXPECT_FALSE(child.IsCanceled());
  parent.Cancel();
  EXPECT_TRUE(child.IsCanceled());
  EXPECT_TRUE(grandchild.IsCanceled());
}

TEST(Context, ChildOfCancelledIsCancelled) {
  Context parent = Context::WithCancel();
  parent.Cancel();
  EXPECT_TRUE(parent.Child().IsCanceled());
}

TEST(Context, WaitForReturnsEarlyOnCancel) {
  Context ctx = Context::WithCancel();
  // Whether the cancel comes before or during the wait, the wait must end well short of 10 s.
  std::thread t([&] { ctx.Cancel(); });
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(ctx.WaitFor(10s));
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
  EXPECT_EQ(ctx.OnCancel([&] { ++late; }), 0u);
  EXPECT_EQ(late, 1);
}

// Once RemoveCallback returns, the callback never runs, also when Cancel is already busy with an
// earlier one: the caller may free what the callback uses (a transfer's stack frame).
TEST(Context, CallbackRemovedWhileCancelRunsAnEarlierOneNeverRuns) {
  Context ctx = Context::WithCancel();
  std::latch firstRunning(1), secondRemoved(1);
  std::atomic<bool> secondRan{false};
  CancelCallbackScope first(ctx, [&] {
    firstRunning.count_down();
    secondRemoved.wait();
  });
  auto second = std::make_unique<CancelCallbackScope>(ctx, [&] { secondRan = true; });
  std::thread canceller([&] { ctx.Cancel(); });
  firstRunning.wait();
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
    std::latch go(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&] {
        go.arrive_and_wait();
        ctx.Cancel();
        EXPECT_TRUE(ctx.Err().SameAs(ErrCanceled()));
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(child.IsCanceled());
  }
}

}  // namespace
}  // namespace pelko
