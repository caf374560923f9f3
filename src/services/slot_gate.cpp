#include "services/slot_gate.h"

#include <algorithm>
#include <utility>

#include "client/file_operations.h"

namespace pelko {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

SlotGate::SlotGate(int limit, DocumentGetter& getter, SlotPolling polling, WaitingFunc waiting)
    : limit_(std::max(limit, 1)),
      getter_(getter),
      polling_(std::move(polling)),
      waiting_(std::move(waiting)) {}

Error SlotGate::Open(const Context& ctx) {
  Result<int> free = GetFreeDocSlots(ctx, getter_, TotalDocumentSlots);
  if (!free.ok() && free.error().SameAs(ErrDocSlotsFull())) free = pollUntilFree(ctx);
  resume(free);
  return free.error();
}

Error SlotGate::Enter(const Context& ctx) {
  // Taking the lock before notifying means a waiter is either before its check of the context or
  // already waiting, so the wake-up cannot be lost.
  CancelCallbackScope wake(ctx, [this] {
    { std::lock_guard<std::mutex> lock(mu_); }
    changed_.notify_all();
  });
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait(lock, [&] { return ctx.IsCanceled() || (!paused_ && inFlight_ < window_); });
  if (ctx.IsCanceled()) return ctx.Err();
  ++inFlight_;
  return Error();
}

void SlotGate::Leave() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    --inFlight_;
    if (++sinceWidened_ >= window_) {
      window_ = std::min(window_ + 1, limit_);
      sinceWidened_ = 0;
    }
  }
  changed_.notify_all();
}

Error SlotGate::TurnedAway(const Context& ctx) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    window_ = std::min(window_, std::max(1, inFlight_ / 2));
    sinceWidened_ = 0;
    --inFlight_;
    // Others of the run still hold documents: the first to be deleted frees a slot, and the
    // turned-away file waits for its place in Enter.
    if (inFlight_ > 0) return Error();
    paused_ = true;
  }
  Result<int> free = pollUntilFree(ctx);
  resume(free);
  return free.error();
}

int SlotGate::Window() const {
  std::lock_guard<std::mutex> lock(mu_);
  return window_;
}

std::chrono::milliseconds SlotGate::TimeWaiting() const {
  std::lock_guard<std::mutex> lock(mu_);
  return std::chrono::duration_cast<std::chrono::milliseconds>(waited_);
}

Result<int> SlotGate::pollUntilFree(const Context& ctx) {
  const Clock::time_point began = Clock::now();
  const Clock::time_point reportAt = began + polling_.reportAfter;
  bool reported = false;
  std::chrono::nanoseconds interval = polling_.firstInterval;
  Result<int> free(0, ErrDocSlotsFull());
  while (free.error().SameAs(ErrDocSlotsFull())) {
    const double random = polling_.random ? polling_.random() : 0.0;
    const auto wait = std::min(
        polling_.maxInterval,
        interval + std::chrono::duration_cast<std::chrono::nanoseconds>(interval * random / 2));
    const Clock::time_point pollAt = Clock::now() + wait;
    bool canceled = false;
    while (!canceled && Clock::now() < pollAt) {
      if (!reported && Clock::now() >= reportAt) {
        reported = true;
        if (waiting_) waiting_(true);
      }
      canceled =
          ctx.WaitFor(reported ? pollAt - Clock::now() : std::min(pollAt, reportAt) - Clock::now());
    }
    if (canceled) {
      free = Result<int>(0, ctx.Err());
      break;
    }
    free = GetFreeDocSlots(ctx, getter_, TotalDocumentSlots);
    interval = std::min(interval * 2, polling_.maxInterval);
  }
  if (reported && waiting_) waiting_(false);
  std::lock_guard<std::mutex> lock(mu_);
  waited_ += Clock::now() - began;
  return free;
}

void SlotGate::resume(const Result<int>& free) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (free.ok()) window_ = std::clamp(*free, 1, limit_);
    sinceWidened_ = 0;
    paused_ = false;
  }
  changed_.notify_all();
}

}  // namespace pelko
