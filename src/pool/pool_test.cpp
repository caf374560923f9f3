/*
 * Exercises the pool with small in-memory jobs and checks order, width, cancellation, threading,
 * error filtering and exceptions. Each test fills `jobs` with lambdas that record into its locals,
 * calls Run on its own thread and compares the records afterwards; plain reads are race-free then,
 * because Run joins its threads before it returns or throws. Where a test must act while Run
 * blocks, a second thread steers it: jobs report to a counter, then hold their worker at a
 * semaphore.
 */
#include "pool/pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "testing/semaphore.h"

namespace pelko {
namespace {

using namespace std::chrono_literals;

// Counts jobs that have entered `process` and lets a test wait for a count without sleeping.
// The wait has a generous limit so that a broken pool fails the test instead of hanging it.
class StartCounter {
 public:
  void Started() {
    std::lock_guard<std::mutex> lock(mu_);
    ++started_;
    cv_.notify_all();
  }
  // False when the limit passes first. The count never falls, so starts that came before the call
  // are not missed.
  bool WaitFor(int n) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, 10s, [&] { return started_ >= n; });
  }
  int Get() {
    std::lock_guard<std::mutex> lock(mu_);
    return started_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int started_ = 0;
};

// Handler order follows from the handover: the single worker sends one outcome before it takes the
// next job, so no result can overtake another.
TEST(Pool, OneWorkerRunsJobsAndHandlersInListOrder) {
  constexpr int kJobs = 20;
  std::vector<int> processed, handled;  // one worker: `process` never runs concurrently
  Pool<int> pool;
  pool.workers = 1;
  for (int i = 0; i < kJobs; ++i) {
    pool.jobs.push_back(Job<int>{[&processed, i]() -> Result<int> {
                                   processed.push_back(i);
                                   return i * 10;
                                 },
                                 [&handled, i](Result<int> outcome) {
                                   EXPECT_FALSE(outcome.error());
                                   EXPECT_EQ(*outcome, i * 10);
                                   handled.push_back(i);
                                 }});
  }
  pool.Run(Context::Background());
  std::vector<int> want;
  for (int i = 0; i < kJobs; ++i) want.push_back(i);
  EXPECT_EQ(processed, want);
  EXPECT_EQ(handled, want);
}

// Each job holds its worker until the test releases one permit; the test releases the next job
// only once the pool has started as many jobs as it can, so the peak is exactly what the pool
// allows at once.
TEST(Pool, RunsAtMostWorkersJobsAtOnceAndFillsThemAll) {
  struct Case {
    const char* name;
    // `peak` is the smaller of the other two: 10 workers with 3 jobs keep no more than 3 busy.
    int workers, jobs, peak;
  };
  for (const Case& c : {Case{"fewer workers than jobs", 3, 12, 3},
                        Case{"more workers than jobs", 10, 3, 3}, Case{"one each", 1, 4, 1}}) {
    SCOPED_TRACE(c.name);
    StartCounter started;
    Semaphore gate(0);
    std::atomic<int> running{0}, peak{0}, handled{0};
    Pool<int> pool;
    pool.workers = c.workers;
    for (int i = 0; i < c.jobs; ++i) {
      pool.jobs.push_back(Job<int>{[&]() -> Result<int> {
                                     int now = ++running;
                                     int seen = peak.load();
                                     // Raises `peak` to `now` unless another job has recorded as
                                     // much already; a failed exchange reloads `seen`, so the
                                     // comparison repeats against the current value.
                                     while (now > seen && !peak.compare_exchange_weak(seen, now)) {
                                     }
                                     started.Started();
                                     gate.acquire();
                                     // Must precede the return: once the outcome is taken, this
                                     // worker may start its next job, which would otherwise be
                                     // counted on top of this one.
                                     --running;
                                     return 0;
                                   },
                                   [&](const Result<int>&) { ++handled; }});
    }
    std::jthread controller([&] {
      for (int done = 0; done < c.jobs; ++done) {
        // After `done` releases the pool can refill up to the worker count or what is left of the
        // list. With 3 workers and 12 jobs the waits climb from 3 to 12 starts, then stay at 12
        // for the last two releases (10 + 2, 11 + 1).
        ASSERT_TRUE(started.WaitFor(done + std::min(c.workers, c.jobs - done)));
        gate.release();
      }
    });
    pool.Run(Context::Background());
    controller.join();
    EXPECT_EQ(peak.load(), c.peak);
    EXPECT_EQ(handled.load(), c.jobs);
  }
}

TEST(Pool, CancellingWhileAllWorkersAreBusyHandsOutAtMostOneMoreJob) {
  constexpr int kWorkers = 3, kJobs = 10;
  StartCounter started;
  Semaphore gate(0);
  std::atomic<int> handled{0};
  Context ctx = Context::WithCancel();
  Pool<int> pool;
  pool.workers = kWorkers;
  for (int i = 0; i < kJobs; ++i) {
    pool.jobs.push_back(Job<int>{[&]() -> Result<int> {
                                   started.Started();
                                   gate.acquire();
                                   return 0;
                                 },
                                 [&](const Result<int>& outcome) {
                                   EXPECT_FALSE(outcome.error());
                                   ++handled;
                                 }});
  }
  std::jthread controller([&] {
    ASSERT_TRUE(started.WaitFor(kWorkers));
    // Comes before the permits: with the workers still blocked, none can draw further jobs from a
    // live context.
    ctx.Cancel();
    gate.release(kJobs);
  });
  pool.Run(ctx);
  controller.join();
  EXPECT_GE(started.Get(), kWorkers);
  // The extra one is a job that passed the source's context check before the cancellation and was
  // waiting in Send for a free worker, so 3 or 4 jobs start here.
  EXPECT_LE(started.Get(), kWorkers + 1);
  // Jobs that ran finish normally and are handled; the others never reach a handler.
  EXPECT_EQ(handled.load(), started.Get());
}

// The source checks the context before its first send, so it closes the queue with nothing handed
// out. Both lambdas raise `calls`, so 0 rules out handlers too.
TEST(Pool, CancelledBeforeRunStartsNothing) {
  Context ctx = Context::WithCancel();
  ctx.Cancel();
  std::atomic<int> calls{0};
  Pool<int> pool;
  pool.workers = 2;
  for (int i = 0; i < 5; ++i) {
    pool.jobs.push_back(Job<int>{[&]() -> Result<int> {
                                   ++calls;
                                   return 0;
                                 },
                                 [&](const Result<int>&) { ++calls; }});
  }
  pool.Run(ctx);
  EXPECT_EQ(calls.load(), 0);
}

TEST(Pool, HandlersRunOneAtATimeOnTheCallingThread) {
  constexpr int kJobs = 300;
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> inHandler{false};
  int handled = 0;
  std::vector<std::thread::id> workerIds(kJobs);
  Pool<int> pool;
  pool.workers = 8;
  for (size_t i = 0; i < kJobs; ++i) {
    pool.jobs.push_back(Job<int>{[&, i]() -> Result<int> {
                                   workerIds[i] = std::this_thread::get_id();
                                   return 0;
                                 },
                                 [&](const Result<int>&) {
                                   // `exchange` returns the former value; true would mean another
                                   // handler has not yet reached the reset below.
                                   EXPECT_FALSE(inHandler.exchange(true));
                                   EXPECT_EQ(std::this_thread::get_id(), caller);
                                   ++handled;
                                   std::this_thread::yield();  // widen the window for an overlap
                                   inHandler = false;
                                 }});
  }
  pool.Run(Context::Background());
  EXPECT_EQ(handled, kJobs);
  // An element left unwritten would hold the default id, which also differs from `caller`; the
  // count above is what shows that all jobs ran.
  for (const auto& id : workerIds) EXPECT_NE(id, caller);
}

// Run returns on an empty list before it looks at `workers`, so 0 does as well as 4.
TEST(Pool, EmptyListReturnsAtOnceEvenWithoutWorkers) {
  for (int workers : {0, 4}) {
    Pool<int> pool;
    pool.workers = workers;
    pool.Run(Context::Background());
  }
  SUCCEED() << "Run returned";
}

TEST(Pool, OnlyTheBareCancellationErrorIsDropped) {
  struct Case {
    const char* name;
    Error err;
    bool handled;
  };
  // The wrapped error contains ErrCanceled and the third row copies its text, yet both must be
  // handled, since Run compares by identity.
  const std::vector<Case> cases = {
      {"bare cancellation", ErrCanceled(), false},
      {"wrapped cancellation", Error::Wrap(ErrCanceled(), "Error reading file a.pdf"), true},
      {"same text, other error", Error::New(ErrCanceled().Text()), true},
      {"other error", Error::New("boom"), true},
      {"success", Error(), true},
  };
  // Packed bits share storage, so concurrent writes to different elements could race; the handlers
  // may write here because they run on the thread that called Run.
  std::vector<bool> handled(cases.size(), false);
  std::vector<Error> received(cases.size());
  Pool<int> pool;
  pool.workers = 2;
  for (size_t i = 0; i < cases.size(); ++i) {
    pool.jobs.push_back(Job<int>{
        [&cases, i]() -> Result<int> { return Result<int>(static_cast<int>(i), cases[i].err); },
        [&, i](Result<int> outcome) {
          handled[i] = true;
          received[i] = outcome.error();
          EXPECT_EQ(*outcome, static_cast<int>(i));
        }});
  }
  pool.Run(Context::Background());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(handled[i], cases[i].handled);
    if (cases[i].handled) {
      EXPECT_TRUE(received[i].SameAs(cases[i].err));
    }
  }
}

TEST(Pool, ExceptionsReachTheCallerAfterThePoolStops) {
  struct Case {
    const char* name;
    bool throwInProcess;
  };
  for (const Case& c : {Case{"thrown by process", true}, Case{"thrown by a handler", false}}) {
    SCOPED_TRACE(c.name);
    std::atomic<int> processed{0};
    Pool<int> pool;
    pool.workers = 1;
    for (int i = 0; i < 50; ++i) {
      pool.jobs.push_back(Job<int>{[&, i]() -> Result<int> {
                                     ++processed;
                                     // The single worker takes job 0 first, so its exception is
                                     // the first thing Run receives and no handler is called.
                                     if (c.throwInProcess && i == 0)
                                       throw std::runtime_error("boom");
                                     return 0;
                                   },
                                   [&](const Result<int>&) {
                                     if (!c.throwInProcess) throw std::runtime_error("boom");
                                   }});
    }
    EXPECT_THROW(pool.Run(Context::Background()), std::runtime_error);
    // The handing out stopped: besides the job whose outcome threw, the worker may have taken
    // the next job meanwhile, and one more that was already being handed over; no others.
    EXPECT_LE(processed.load(), 3);
  }
}

}  // namespace
}  // namespace pelko
