#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include "base/context.h"
#include "base/error.h"
#include "base/result.h"
#include "client/document.h"

namespace pelko {

// How a run that waits for document slots tries again and when it tells the user. Each schedule
// starts at its first interval and doubles it with every wait, up to its maximum; every wait is
// drawn from [interval, 1.5 x interval], never beyond the maximum, so that runs waiting on one
// account do not try in step.
struct SlotPolling {
  // Before the run, the document list is polled until a slot is free.
  std::chrono::nanoseconds firstInterval = std::chrono::seconds(1);
  std::chrono::nanoseconds maxInterval = std::chrono::seconds(10);
  // During the run, a run that holds nothing and was turned away tries its upload again: a free
  // slot goes to the first upload that reaches the service, and the list of a busy account seldom
  // shows one, so a poll would leave the run behind the others. Once that has gone on for
  // `reportAfter`, the run polls the list as before it began instead.
  std::chrono::nanoseconds firstRetry = std::chrono::milliseconds(50);
  std::chrono::nanoseconds maxRetry = std::chrono::milliseconds(250);
  // A run that could upload nothing for this long says that it waits.
  std::chrono::nanoseconds reportAfter = std::chrono::seconds(2);
  // A number in [0, 1) for the jitter; none: no jitter.
  std::function<double()> random = nullptr;
};

// The uploads in flight of one run that shares the account's document slots with other clients,
// adapted to what the account takes as TCP adapts its congestion window: every upload turned away
// for a full account halves the window (to half of the uploads in flight, at least 1); every
// quarter window's worth of files that got past their upload widens it by one, up to `limit`.
// Runs that share one account thus settle at a fair share of its slots without knowing of each
// other.
//
// A place in the window is held from before a file's upload until its document has been deleted,
// so the run never holds more documents than its window, at most `limit`. When an upload is
// turned away and the run holds nothing else, no deletion of its own will free a slot: the run
// then stalls, sends nothing for a while (longer each time) and tries again with one upload; a
// stall that lasts past `reportAfter` polls the document list instead, as Open does.
//
// `waiting` is told true once the run could upload nothing for `reportAfter` (before it began or
// during a stall), and false when that ends; never by two threads at once. Thread-safe.
class SlotGate {
 public:
  using WaitingFunc = std::function<void(bool waiting)>;

  SlotGate(int limit, DocumentGetter& getter, SlotPolling polling, WaitingFunc waiting);
  SlotGate(const SlotGate&) = delete;
  SlotGate& operator=(const SlotGate&) = delete;

  // Before the run: counts the free slots, and while there are none, waits and polls until one is
  // free or a listed document was deleted since the last poll (slots are then being freed on a
  // busy account). The window starts at what is free, at least 1 and at most `limit`. Fails with
  // the listing's error, or ErrCanceled() when `ctx` is cancelled while waiting.
  Error Open(const Context& ctx);
  // Before an upload: waits until the window has room and the run is not paused. Fails with
  // ErrCanceled() when `ctx` is cancelled first.
  Error Enter(const Context& ctx);
  // After a file's operation that got past its upload, or failed otherwise than for a full account:
  // gives its place back, counts towards widening the window and ends a stall.
  void Leave();
  // After an upload that the account turned away as full: gives its place back and halves the
  // window. When nothing else of the run is in flight, the run stalls: this thread waits (or,
  // in a long stall, polls), while no file may enter, and then lets one in (or the free slots).
  // Fails with ErrCanceled() when `ctx` is cancelled, or with the listing's error.
  Error TurnedAway(const Context& ctx);

  int Window() const;
  // All the time the run could upload nothing: before it began, and its stalls.
  std::chrono::milliseconds TimeWaiting() const;

 private:
  using Clock = std::chrono::steady_clock;

  // Waits and polls until a slot is free, or one was freed since the poll before (the first
  // listed `last`): the free slots then, at least 1. Reports as waitReporting does for a wait
  // that began at `began`. `mu_` is not held.
  Result<int> pollUntilFree(const Context& ctx, DocumentList last, Clock::time_point began,
                            bool& reported);
  // Waits about `interval` or until `ctx` is cancelled (true then), telling `waiting` once the
  // wait that began at `began` passes `reportAfter`; `mu_` is not held.
  bool waitReporting(const Context& ctx, std::chrono::nanoseconds interval,
                     std::chrono::nanoseconds maxInterval, Clock::time_point began, bool& reported);

  const int limit_;
  DocumentGetter& getter_;
  const SlotPolling polling_;
  const WaitingFunc waiting_;

  mutable std::mutex mu_;
  std::condition_variable changed_;
  int window_ = 1;        // guarded by mu_
  int inFlight_ = 0;      // guarded by mu_
  int sinceWidened_ = 0;  // guarded by mu_: files past their upload since the window last grew
  bool paused_ = false;   // guarded by mu_: no file may enter
  // Guarded by mu_: a stall began when the run, holding nothing, was turned away; it ends with the
  // next file that gets past its upload.
  std::optional<Clock::time_point> stallBegan_;
  bool stallReported_ = false;
  std::chrono::nanoseconds nextRetry_;
  std::chrono::nanoseconds waited_{0};  // guarded by mu_: ended waits and stalls
};

}  // namespace pelko
