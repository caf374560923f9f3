/*
 * Drives SlotGate with a scripted document list and waits of a few milliseconds, so that each
 * listing decides what the gate does next. The number of listings tells a polling gate from one
 * that merely retries, and the window shows how many uploads it would admit. Enter blocks while
 * the window is full, so the single-threaded tests call it only when there should be room; a
 * window that is too small there shows up as a hang instead of a failed expectation.
 */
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

// Lists as many documents as its script says, one entry per call, the last one repeated. The
// documents are "d<first>", "d<first+1>"...: a later `first` shows documents deleted meanwhile.
class ScriptedDocumentGetter : public DocumentGetter {
 public:
  struct Listing {
    int stored;
    int first = 0;
  };
  explicit ScriptedDocumentGetter(std::vector<Listing> script) : script_(std::move(script)) {}
  // Shorthand for listings that all start at d0: a smaller count than before then also means that
  // the highest ids were deleted.
  ScriptedDocumentGetter(std::initializer_list<int> stored) {
    for (int n : stored) script_.push_back({n});
  }
  Result<DocumentList> GetAll(const Context&) override {
    std::lock_guard<std::mutex> lock(mu_);
    // The index stops at the last entry, which needs a script with at least one entry, as size() -
    // 1 would wrap around on an empty one.
    const Listing& listing = script_[std::min(calls_, script_.size() - 1)];
    ++calls_;
    DocumentList docs;
    for (int i = 0; i < listing.stored; ++i) {
      Document doc;
      doc.Id = "d" + std::to_string(listing.first + i);
      docs.push_back(doc);
    }
    return docs;
  }
  size_t Calls() {
    std::lock_guard<std::mutex> lock(mu_);
    return calls_;
  }

 private:
  std::mutex mu_;
  std::vector<Listing> script_;
  size_t calls_ = 0;
};

// The fixed 0.5 adds a quarter to each wait, up to the maximum: 1 ms becomes 1.25 ms, and 2 ms
// would become 2.5 ms but is capped at 2 ms. The default hour keeps reports and long stalls out of
// a test; passing zero makes each wait reportable at once and each stall a long one.
SlotPolling Quick(milliseconds reportAfter = milliseconds(3600 * 1000)) {
  return SlotPolling{.firstInterval = milliseconds(1),
                     .maxInterval = milliseconds(2),
                     .firstRetry = milliseconds(1),
                     .maxRetry = milliseconds(2),
                     .reportAfter = reportAfter,
                     .random = [] { return 0.5; }};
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
    // With a slot free at the first listing Open neither polls nor adds any waiting time, so the
    // zero below is exact.
    EXPECT_EQ(getter.Calls(), 1u);
    EXPECT_EQ(gate.TimeWaiting(), milliseconds(0));
  }
}

TEST(SlotGate, WidensByOneAfterAQuarterWindowOfFilesUpToItsLimit) {
  // From 30 - 22 = 8 the window needs 8 / 4 = 2 files to grow, and integer division keeps it at 2
  // for windows 9 to 11. In the second row 30 - 28 = 2 gives 2 / 4 = 0, raised to 1, so the first
  // file already widens it to the limit of 3.
  const struct Case {
    const char* name;
    int limit;
    int stored;
    std::vector<int> windows;  // after each of eight files
  } cases[] = {
      {"from 8: every second file", 30, 22, {8, 9, 9, 10, 10, 11, 11, 12}},
      {"small windows: every file, up to the limit", 3, 28, {3, 3, 3, 3, 3, 3, 3, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDocumentGetter getter({c.stored});
    SlotGate gate(c.limit, getter, Quick(), nullptr);
    ASSERT_FALSE(gate.Open(Context::Background()));
    std::vector<int> windows;
    for (int i = 0; i < 8; ++i) {
      ASSERT_FALSE(gate.Enter(Context::Background()));
      gate.Leave();
      windows.push_back(gate.Window());
    }
    EXPECT_EQ(windows, c.windows);
  }
}

TEST(SlotGate, TurnedAwayHalvesTheUploadsInFlightWithoutPollingWhileOthersHoldDocuments) {
  ScriptedDocumentGetter getter({0});
  SlotGate gate(30, getter, Quick(), nullptr);
  ASSERT_FALSE(gate.Open(Context::Background()));
  for (int i = 0; i < 12; ++i) ASSERT_FALSE(gate.Enter(Context::Background()));
  // The halving still counts the upload being turned away: 12 / 2 = 6, well under the window of
  // 30.
  EXPECT_FALSE(gate.TurnedAway(Context::Background()));
  EXPECT_EQ(gate.Window(), 6);
  // 11 in flight: the next answers halve what is left, never below one.
  std::vector<int> windows;
  // Ten calls take the count from 11 to 1. One more would leave the run holding nothing and start
  // a stall.
  for (int i = 0; i < 10; ++i) {
    EXPECT_FALSE(gate.TurnedAway(Context::Background()));
    windows.push_back(gate.Window());
  }
  EXPECT_EQ(windows, (std::vector<int>{5, 5, 4, 4, 3, 3, 2, 2, 1, 1}));
  EXPECT_EQ(getter.Calls(), 1u) << "others still held documents: nothing to poll";
  EXPECT_EQ(gate.TimeWaiting(), milliseconds(0));
}

TEST(SlotGate, AShortStallTriesOneUploadAgainSoonWithoutPolling) {
  ScriptedDocumentGetter getter({0});
  std::vector<bool> told;
  SlotGate gate(30, getter, Quick(), [&](bool waiting) { told.push_back(waiting); });
  ASSERT_FALSE(gate.Open(Context::Background()));
  ASSERT_FALSE(gate.Enter(Context::Background()));
  ASSERT_FALSE(gate.Enter(Context::Background()));
  EXPECT_FALSE(gate.TurnedAway(Context::Background()));
  EXPECT_FALSE(gate.TurnedAway(Context::Background()));  // the last one: the run stalls
  EXPECT_EQ(gate.Window(), 1) << "one upload tries again";
  ASSERT_FALSE(gate.Enter(Context::Background()));
  // The stall that began above is still open, so this call prolongs it. The waits are 1.25 ms and
  // then 2 ms, which is why the total below must exceed what the first gives alone.
  EXPECT_FALSE(gate.TurnedAway(Context::Background()));  // turned away again: a longer wait
  ASSERT_FALSE(gate.Enter(Context::Background()));
  gate.Leave();  // got through: the stall ends
  EXPECT_EQ(getter.Calls(), 1u) << "a short stall sends no listing";
  EXPECT_GE(gate.TimeWaiting(), milliseconds(2)) << "both waits count";
  EXPECT_TRUE(told.empty());
}

TEST(SlotGate, ALongStallPollsUntilASlotIsFreeAndSaysSo) {
  // The first listing is Open's; the stall lists once at once and then polls.
  ScriptedDocumentGetter getter({0, 30, 30, 30, 27});
  std::vector<bool> told;
  // Zero for reportAfter sends TurnedAway straight to the document list instead of a short retry.
  SlotGate gate(30, getter, Quick(milliseconds(0)), [&](bool waiting) { told.push_back(waiting); });
  ASSERT_FALSE(gate.Open(Context::Background()));
  ASSERT_FALSE(gate.Enter(Context::Background()));
  EXPECT_FALSE(gate.TurnedAway(Context::Background()));
  // One call is Open's, one gives the stall its baseline for spotting deletions, and three are
  // polls; the last finds 30 - 27 = 3 free.
  EXPECT_EQ(getter.Calls(), 5u);
  EXPECT_EQ(gate.Window(), 3) << "resumes with what is free";
  // Finding free slots does not yet end the stall, as the next upload may be turned away too; the
  // false comes from Leave.
  EXPECT_EQ(told, std::vector<bool>{true});
  ASSERT_FALSE(gate.Enter(Context::Background()));
  gate.Leave();
  EXPECT_EQ(told, (std::vector<bool>{true, false})) << "told once the run uploads again";
  EXPECT_GT(gate.TimeWaiting(), milliseconds(0));
}

TEST(SlotGate, AFullAccountWhoseDocumentsComeAndGoCountsAsFreeing) {
  // Always 30 documents, but d0 is gone at the second poll: another run freed its slot.
  ScriptedDocumentGetter getter(
      std::vector<ScriptedDocumentGetter::Listing>{{30, 0}, {30, 0}, {30, 1}, {30, 1}});
  SlotGate gate(30, getter, Quick(), nullptr);
  EXPECT_FALSE(gate.Open(Context::Background()));
  // The second poll lists d1 to d30 where the one before had d0 to d29. No slot is free by count,
  // but the missing d0 makes the gate resume with one, and the fourth entry is not reached.
  EXPECT_EQ(getter.Calls(), 3u);
  EXPECT_EQ(gate.Window(), 1);
}

TEST(SlotGate, OpenOnAFullAccountWaitsThenStartsWithWhatIsFree) {
  ScriptedDocumentGetter getter({30, 30, 26});
  SlotGate gate(30, getter, Quick(), nullptr);
  EXPECT_FALSE(gate.Open(Context::Background()));
  EXPECT_EQ(getter.Calls(), 3u);
  // d26 to d29 have also disappeared, but a positive free count takes precedence over the deletion
  // sign, so the window is 4 and not 1.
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
  // Open sends the closing false on failure as well, so a receiver told of a wait also hears of
  // its end.
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

TEST(SlotGate, EnterWaitsWhileThePollingRunIsPausedAndEndsOnCancel) {
  ScriptedDocumentGetter getter({29, 30});
  // Polls an hour apart: only the cancellation can end the pause.
  SlotPolling slow{.firstRetry = std::chrono::hours(1),
                   .maxRetry = std::chrono::hours(1),
                   .reportAfter = std::chrono::hours(1)};
  SlotGate gate(30, getter, slow, nullptr);
  const Context ctx = Context::WithCancel();
  ASSERT_FALSE(gate.Open(ctx));
  ASSERT_EQ(gate.Window(), 1);
  ASSERT_FALSE(gate.Enter(ctx));
  Error turnedAway, entered;
  // Atomic because it is read while the waiter may still be running; the two errors are read only
  // after the joins.
  std::atomic<bool> enterReturned{false};
  // Whichever runs first, the other finds the window full or the run paused.
  std::thread poller([&] { turnedAway = gate.TurnedAway(ctx); });
  std::thread waiter([&] {
    entered = gate.Enter(ctx);
    enterReturned = true;
  });
  // Nothing can admit the waiter before the cancellation, so this holds whichever thread gets
  // ahead.
  EXPECT_FALSE(enterReturned.load());
  // TurnedAway lifts the pause even when cancelled, yet Enter still fails, because it tests the
  // context again after waking and before it takes a place.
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
      // Thirty default documents fill the account, which forces Open to poll. Their equal ids do
      // not matter, since the next listing fails before any comparison.
      if (calls++ == 0) return DocumentList(30);
      return Error::New("listing broke");
    }
    int calls = 0;
  } getter;
  SlotGate gate(30, getter, Quick(), nullptr);
  Error err = gate.Open(Context::Background());
  EXPECT_EQ(err.Text(), "listing broke");
  // The listing error ends the polling at once, without another try.
  EXPECT_EQ(getter.calls, 2);
}

}  // namespace
}  // namespace pelko
