#include "services/slot_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "client/file_operations.h"

namespace pelko {
namespace {

using std::chrono::milliseconds;

// Lists as many documents as its script says, one entry per call, the last one repeated.
class ScriptedDocumentGetter : public DocumentGetter {
 public:
  explicit ScriptedDocumentGetter(std::vector<int> stored) : stored_(std::move(stored)) {}
  Result<DocumentList> GetAll(const Context&) override {
    std::lock_guard<std::mutex> lock(mu_);
    const size_t at = std::min(calls_, stored_.size() - 1);
    ++calls_;
    return DocumentList(static_cast<size_t>(stored_[at]));
  }
  size_t Calls() {
    std::lock_guard<std::mutex> lock(mu_);
    return calls_;
  }

 private:
  std::mutex mu_;
  std::vector<int> stored_;
  size_t calls_ = 0;
};

SlotPolling Quick(milliseconds reportAfter = milliseconds(3600 * 1000)) {
  return SlotPolling{milliseconds(1), milliseconds(2), reportAfter, [] { return 0.5; }};
}

TEST(SlotGate, OpensWithTheFreeSlotsUpToItsLimit) {
  const struct Case {
    const char* name;
    int limit;
    int stored;
    int window;
  } cases[] = {
      {"empty account", 30, 0, 30},
      {"five free", 30, 25, 5},
      {"one free", 30, 29, 1},
      {"limit below the free slots", 4, 0, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDocumentGetter getter({c.stored});
    SlotGate gate(c.limit, getter, Quick(), nullptr);
    EXPECT_FALSE(gate.Open(Context::Background()));
    EXPECT_EQ(gate.Window(), c.window);
    EXPECT_EQ(getter.Calls(), 1u);
    EXPECT_EQ(gate.TimeWaiting(), milliseconds(0));
  }
}

TEST(SlotGate, WidensByOneAfterAWindowOfFilesUpToItsLimit) {
  ScriptedDocumentGetter getter({28});
  SlotGate gate(3, getter, Quick(), nullptr);
  ASSERT_FALSE(gate.Open(Context::Background()));
  ASSERT_EQ(gate.Window(), 2);
  std::vector<int> windows;
  for (int i = 0; i < 8; ++i) {
    ASSERT_FALSE(gate.Enter(Context::Background()));
    gate.Leave();
    windows.push_back(gate.Window());
  }
  EXPECT_EQ(windows, (std::vector<int>{2, 3, 3, 3, 3, 3, 3, 3}));
}

TEST(SlotGate, TurnedAwayHalvesTheUploadsInFlightWithoutPollingWhileOthersHoldDocuments) {
  ScriptedDocumentGetter getter({0});
  SlotGate gate(30, getter, Quick(), nullptr);
  ASSERT_FALSE(gate.Open(Context::Background()));
  for (int i = 0; i < 12; ++i) ASSERT_FALSE(gate.Enter(Context::Background()));
  EXPECT_FALSE(gate.TurnedAway(Context::Background()));
  EXPECT_EQ(gate.Window(), 6);
  // 11 in flight: the next answers halve what is left, never below one.
  std::vector<int> windows;
  for (int i = 0; i < 10; ++i) {
    EXPECT_FALSE(gate.TurnedAway(Context::Background()));
    windows.push_back(gate.Window());
  }
  EXPECT_EQ(windows, (std::vector<int>{5, 5, 4, 4, 3, 3, 2, 2, 1, 1}));
  EXPECT_EQ(getter.Calls(), 1u) << "others still held documents: nothing to poll";
  EXPECT_EQ(gate.TimeWaiting(), milliseconds(0));
}

TEST(SlotGate, TurnedAwayWithNothingElseInFlightPollsUntilASlotIsFree) {
  for (bool reported : {false, true}) {
    SCOPED_TRACE(reported ? "waited past the report time" : "shorter than the report time");
    ScriptedDocumentGetter getter({0, 30, 31, 30, 27});
    std::vector<bool> told;
    SlotGate gate(30, getter, Quick(reported ? milliseconds(0) : milliseconds(3600 * 1000)),
                  [&](bool waiting) { told.push_back(waiting); });
    ASSERT_FALSE(gate.Open(Context::Background()));
    ASSERT_FALSE(gate.Enter(Context::Background()));
    EXPECT_FALSE(gate.TurnedAway(Context::Background()));
    EXPECT_EQ(getter.Calls(), 5u);
    EXPECT_EQ(gate.Window(), 3) << "resumes with what is free";
    EXPECT_GT(gate.TimeWaiting(), milliseconds(0));
    const std::vector<bool> expected =
        reported ? std::vector<bool>{true, false} : std::vector<bool>{};
    EXPECT_EQ(told, expected);
  }
}

TEST(SlotGate, OpenOnAFullAccountWaitsThenStartsWithWhatIsFree) {
  ScriptedDocumentGetter getter({30, 30, 26});
  SlotGate gate(30, getter, Quick(), nullptr);
  EXPECT_FALSE(gate.Open(Context::Background()));
  EXPECT_EQ(getter.Calls(), 3u);
  EXPECT_EQ(gate.Window(), 4);
  EXPECT_GE(gate.TimeWaiting(), milliseconds(1));
}

TEST(SlotGate, CancellingWhileWaitingForSlotsEndsTheWait) {
  ScriptedDocumentGetter getter({30});
  const Context ctx = Context::WithCancel();
  std::vector<bool> told;
  // The report comes at once and cancels, as an interrupt would.
  SlotGate gate(30, getter, Quick(milliseconds(0)), [&](bool waiting) {
    told.push_back(waiting);
    if (waiting) ctx.Cancel();
  });
  Error err = gate.Open(ctx);
  EXPECT_TRUE(err.SameAs(ErrCanceled())) << err.Text();
  EXPECT_EQ(getter.Calls(), 1u) << "no poll after the cancellation";
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

TEST(SlotGate, EnterWaitsWhileThePollingRunIsPausedAndEndsOnCancel) {
  ScriptedDocumentGetter getter({29, 30});
  // Polls an hour apart: only the cancellation can end the pause.
  SlotPolling slow{std::chrono::hours(1), std::chrono::hours(1), std::chrono::hours(1), nullptr};
  SlotGate gate(30, getter, slow, nullptr);
  const Context ctx = Context::WithCancel();
  ASSERT_FALSE(gate.Open(ctx));
  ASSERT_EQ(gate.Window(), 1);
  ASSERT_FALSE(gate.Enter(ctx));
  Error turnedAway, entered;
  std::atomic<bool> enterReturned{false};
  // Whichever runs first, the other finds the window full or the run paused.
  std::thread poller([&] { turnedAway = gate.TurnedAway(ctx); });
  std::thread waiter([&] {
    entered = gate.Enter(ctx);
    enterReturned = true;
  });
  EXPECT_FALSE(enterReturned.load());
  ctx.Cancel();
  poller.join();
  waiter.join();
  EXPECT_TRUE(turnedAway.SameAs(ErrCanceled())) << turnedAway.Text();
  EXPECT_TRUE(entered.SameAs(ErrCanceled())) << entered.Text();
}

TEST(SlotGate, AListingFailureWhileWaitingComesBack) {
  class FailingGetter : public DocumentGetter {
   public:
    Result<DocumentList> GetAll(const Context&) override {
      if (calls++ == 0) return DocumentList(30);
      return Error::New("listing broke");
    }
    int calls = 0;
  } getter;
  SlotGate gate(30, getter, Quick(), nullptr);
  Error err = gate.Open(Context::Background());
  EXPECT_EQ(err.Text(), "listing broke");
  EXPECT_EQ(getter.calls, 2);
}

}  // namespace
}  // namespace pelko
