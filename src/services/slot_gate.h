#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "base/context.h"
#include "base/error.h"
#include "base/result.h"
#include "client/document.h"

namespace pelko {

// How a run that waits for document slots polls the account and when it tells the user.
struct SlotPolling {
  // The first poll comes this long after the account was found full; each later wait is twice
  // the one before, up to `maxInterval`. Every wait is drawn from [interval, 1.5 x interval],
  // and never longer than `maxInterval`, so that runs waiting on one account do not poll in step.
  std::chrono::nanoseconds firstInterval = std::chrono::seconds(1);
  std::chrono::nanoseconds maxInterval = std::chrono::seconds(10);
  // A run that could upload nothing for this long says that it waits.
  std::chrono::nanoseconds reportAfter = std::chrono::seconds(2);
  // A number in [0, 1) for the jitter.
  std::function<double()> random;
};

// The uploads in flight of one run that shares the account's document slots with other clients,
// adapted to what the account takes as TCP adapts its congestion window: every upload turned away
// for a full account halves the window (to half of the uploads in flight, at least 1); every
// window's worth of files that got past their upload widens it by one, up to `limit`. Runs that
// share one account thus settle at a fair share of its slots without knowing of each other.
//
// A place in the window is held from before a file's upload until its document has been deleted,
// so the run never holds more documents than its window, at most `limit`. When an upload is
// turned away and the run holds nothing else, no upload of its own can free a slot: the run then
// pauses, and the thread that was turned away polls the document list until a slot is free.
//
// `waiting` is told true once the run could upload nothing for `reportAfter`, and false when that
// ends; it is called from the thread that polls, never by two threads at once. Thread-safe.
class SlotGate {
 public:
  using WaitingFunc = std::function<void(bool waiting)>;

  SlotGate(int limit, DocumentGetter& getter, SlotPolling polling, WaitingFunc waiting);
  SlotGate(const SlotGate&) = delete;
  SlotGate& operator=(const SlotGate&) = delete;

  // Before the run: counts the free slots, and while there are none, waits and polls. The window
  // starts at what is free, at most `limit`. Fails with the listing's error, or ErrCanceled() when
  // `ctx` is cancelled while waiting.
  Error Open(const Context& ctx);
  // Before an upload: waits until the window has room and the run is not paused. Fails with
  // ErrCanceled() when `ctx` is cancelled first.
  Error Enter(const Context& ctx);
  // After a file's operation that got past its upload, or failed otherwise than for a full account:
  // gives its place back and counts towards widening the window.
  void Leave();
  // After an upload that the account turned away as full: gives its place back and halves the
  // window. When nothing else of the run is in flight, pauses the run and polls on this thread
  // until a slot is free, then resumes it with a window of the free slots (at most `limit`).
  // Fails like Open; the run resumes either way.
  Error TurnedAway(const Context& ctx);

  int Window() const;
  // All the time the run was paused, before it began and since.
  std::chrono::milliseconds TimeWaiting() const;

 private:
  // Waits and polls until a slot is free; `mu_` is not held.
  Result<int> pollUntilFree(const Context& ctx);
  void resume(const Result<int>& free);

  const int limit_;
  DocumentGetter& getter_;
  const SlotPolling polling_;
  const WaitingFunc waiting_;

  mutable std::mutex mu_;
  std::condition_variable changed_;
  int window_ = 1;        // guarded by mu_
  int inFlight_ = 0;      // guarded by mu_
  int sinceWidened_ = 0;  // guarded by mu_: files past their upload since the window last grew
  bool paused_ = false;   // guarded by mu_
  std::chrono::nanoseconds waited_{0};  // guarded by mu_
};

}  // namespace pelko
