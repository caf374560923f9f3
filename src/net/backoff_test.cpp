/*
 * Checks the jitter arithmetic, the growth of the interval and each condition that ends a
 * schedule. Waits are random, so the schedule tests assert ranges, while RandomizedInterval gets
 * fixed random numbers and exact results. No test sleeps: the elapsed limit is reached through an
 * injected clock.
 */
#include "net/backoff.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace pelko {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// The extra nanosecond in the span makes the upper end reachable.
TEST(RandomizedInterval, SpansHalfToOneAndAHalfTimesTheInterval) {
  struct Case {
    double random;
    nanoseconds want;
  };
  // For 0.25 the sum is 250,000,000 + 0.25 * 500,000,001 = 375,000,000.25 ns, which truncates to
  // the expected value.
  for (auto c : std::vector<Case>{{0.0, milliseconds(250)},
                                  {0.5, milliseconds(500)},
                                  {0.25, nanoseconds(375'000'000)},
                                  {0.999999999, milliseconds(750)}}) {
    SCOPED_TRACE(c.random);
    EXPECT_EQ(RandomizedInterval(0.5, c.random, milliseconds(500)), c.want);
  }
}

TEST(ExponentialBackOff, GivesThreeGrowingWaitsThenStops) {
  ExponentialBackOff b(BackOffSettings{}, Context::Background());
  // Intervals of 500 ms, 1 s and 2 s, each spread by the default factor 0.5.
  std::vector<std::pair<milliseconds, milliseconds>> ranges = {
      {milliseconds(250), milliseconds(750)},
      {milliseconds(500), milliseconds(1500)},
      {milliseconds(1000), milliseconds(3000)}};
  for (auto [low, high] : ranges) {
    auto wait = b.NextBackOff();
    ASSERT_TRUE(wait.has_value());
    EXPECT_GE(*wait, low);
    EXPECT_LE(*wait, high);
  }
  // The default limit of three retries is used up, so the fourth call gives nothing.
  EXPECT_FALSE(b.NextBackOff().has_value());
}

TEST(ExponentialBackOff, IntervalJumpsToTheMaximumFromHalfOfIt) {
  BackOffSettings s;
  s.initialInterval = seconds(40);
  // Four waits are drawn below, more than the default limit of three allows.
  s.maxRetries = 10;
  ExponentialBackOff b(s, Context::Background());
  ASSERT_TRUE(b.NextBackOff().has_value());
  // 40 s is past 60 s / 2, so the next interval is 60 s, not 80 s, and stays there.
  for (int i = 0; i < 3; ++i) {
    auto wait = b.NextBackOff();
    ASSERT_TRUE(wait.has_value());
    EXPECT_GE(*wait, seconds(30));
    // An 80 s interval could give waits up to 120 s, so this bound catches a missing cap, though
    // only on some draws.
    EXPECT_LE(*wait, seconds(90));
  }
}

TEST(ExponentialBackOff, StopsWhenCancelled) {
  Context ctx = Context::WithCancel();
  ExponentialBackOff b(BackOffSettings{}, ctx);
  ctx.Cancel();
  EXPECT_FALSE(b.NextBackOff().has_value());
}

TEST(ExponentialBackOff, StopsAfterTheElapsedLimitAndResetStartsOver) {
  auto now = std::chrono::steady_clock::now();
  // The lambda captures `now` by reference, so moving the variable moves the schedule's time.
  ExponentialBackOff b(BackOffSettings{}, Context::Background(), [&] { return now; });
  now += std::chrono::minutes(15);
  EXPECT_TRUE(b.NextBackOff().has_value());  // exactly 15 minutes is not more than the limit
  now += milliseconds(1);
  // Only two of the three retries are counted by now, so it is the elapsed time that stops this
  // call.
  EXPECT_FALSE(b.NextBackOff().has_value());
  b.Reset();
  EXPECT_TRUE(b.NextBackOff().has_value());
}

TEST(UniformRandom, StaysInRangeFromManyThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> outside{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        double r = UniformRandom();
        if (r < 0.0 || r >= 1.0) ++outside;
      }
    });
  }
  // The threads write to `outside` by reference, so all must finish before it is read.
  for (auto& t : threads) t.join();
  EXPECT_EQ(outside, 0);
}

}  // namespace
}  // namespace pelko
