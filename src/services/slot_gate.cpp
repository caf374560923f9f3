#include "services/slot_gate.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "client/file_operations.h"

namespace pelko {

namespace {

// The window widens by one each time a quarter of it got past its upload: an additive increase of
// four per window of files, which a lone run needs to fill the account soon after others end.
constexpr int kWidenPerWindow = 4;

// True when a document of `before` is no longer in `after`.
bool anyDeleted(const DocumentList& before, const DocumentList& after) {
  std::set<std::string> now;
  for (const Document& doc : after) now.insert(doc.Id);
  return std::any_of(before.begin(), before.end(),
                     [&](const Document& doc) { return !now.count(doc.Id); });
}

}  // namespace

SlotGate::SlotGate(int limit, DocumentGetter& getter, SlotPolling polling, WaitingFunc waiting)
    : limit_(std::max(limit, 1)),
      getter_(getter),
      polling_(std::move(polling)),
      waiting_(std::move(waiting)),
      nextRetry_(polling_.firstRetry) {}

Error SlotGate::Open(const Context& ctx) {
  const Clock::time_point began = Clock::now();
  Result<DocumentList> listed = getter_.GetAll(ctx);
  if (!listed.ok()) return listed.error();
  int free = TotalDocumentSlots - static_cast<int>(listed->size());
  Error err;
  std::chrono::nanoseconds waited{0};
  if (free <= 0) {
    bool reported = false;
    Result<int> polled = pollUntilFree(ctx, std::move(*listed), began, reported);
    if (reported && waiting_) waiting_(false);
    err = polled.error();
    if (polled.ok()) free = *polled;
    waited = Clock::now() - began;
  }
  std::lock_guard<std::mutex> lock(mu_);
  waited_ += waited;
  if (!err) window_ = std::clamp(free, 1, limit_);
  return err;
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
  bool stallWasReported = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    --inFlight_;
    if (++sinceWidened_ >= std::max(1, window_ / kWidenPerWindow)) {
      window_ = std::min(window_ + 1, limit_);
      sinceWidened_ = 0;
    }
    if (stallBegan_) {
      waited_ += Clock::now() - *stallBegan_;
      stallBegan_.reset();
      stallWasReported = stallReported_;
      stallReported_ = false;
      nextRetry_ = polling_.firstRetry;
    }
  }
  changed_.notify_all();
  // Only the one file let in after a stall can end it, so this never runs twice at once.
  if (stallWasReported && waiting_) waiting_(false);
}

Error SlotGate::TurnedAway(const Context& ctx) {
  Clock::time_point began;
  std::chrono::nanoseconds interval;
  bool reported;
  {
    std::lock_guard<std::mutex> lock(mu_);
    window_ = std::min(window_, std::max(1, inFlight_ / 2));
    sinceWidened_ = 0;
    --inFlight_;
    // Others of the run still hold documents: the first to be deleted frees a slot, and the
    // turned-away file waits for its place in Enter.
    if (inFlight_ > 0) return Error();
    paused_ = true;
    if (!stallBegan_) stallBegan_ = Clock::now();
    began = *stallBegan_;
    reported = stallReported_;
    interval = nextRetry_;
    nextRetry_ = std::min(nextRetry_ * 2, polling_.maxRetry);
  }
  Error err;
  int window = 1;
  if (Clock::now() - began < polling_.reportAfter) {
    // A short stall: other runs take the slots they free at once, so only a retry soon after
    // can get one.
    if (waitReporting(ctx, interval, polling_.maxRetry, began, reported)) err = ctx.Err();
  } else {
    // A long one: the account stays full, so the run waits for a free slot as before it began,
    // without sending uploads that would only be turned away.
    Result<DocumentList> listed = getter_.GetAll(ctx);
    Result<int> free = listed.ok() ? pollUntilFree(ctx, std::move(*listed), began, reported)
                                   : Result<int>(0, listed.error());
    err = free.error();
    if (free.ok()) window = std::clamp(*free, 1, limit_);
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    stallReported_ = reported;
    paused_ = false;
    window_ = window;
  }
  changed_.notify_all();
  return err;
}

int SlotGate::Window() const {
  std::lock_guard<std::mutex> lock(mu_);
  return window_;
}

std::chrono::milliseconds SlotGate::TimeWaiting() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::chrono::nanoseconds waited = waited_;
  if (stallBegan_) waited += Clock::now() - *stallBegan_;  // a stall that never ended
  return std::chrono::duration_cast<std::chrono::milliseconds>(waited);
}

Result<int> SlotGate::pollUntilFree(const Context& ctx, DocumentList last, Clock::time_point began,
                                    bool& reported) {
  std::chrono::nanoseconds interval = polling_.firstInterval;
  Result<int> free(0, ErrDocSlotsFull());
  while (free.error().SameAs(ErrDocSlotsFull())) {
    if (waitReporting(ctx, interval, polling_.maxInterval, began, reported)) {
      free = Result<int>(0, ctx.Err());
      break;
    }
    Result<DocumentList> listed = getter_.GetAll(ctx);
    if (!listed.ok()) {
      free = Result<int>(0, listed.error());
      break;
    }
    const int count = TotalDocumentSlots - static_cast<int>(listed->size());
    if (count > 0) {
      free = count;
    } else if (anyDeleted(last, *listed)) {
      // Other runs keep a busy account full, taking every slot as soon as it is freed, so the
      // list seldom shows one free; a document gone since the last poll shows slots being freed.
      free = 1;
    }
    last = std::move(*listed);
    interval = std::min(interval * 2, polling_.maxInterval);
  }
  return free;
}

bool SlotGate::waitReporting(const Context& ctx, std::chrono::nanoseconds interval,
                             std::chrono::nanoseconds maxInterval, Clock::time_point began,
                             bool& reported) {
  const double random = polling_.random ? polling_.random() : 0.0;
  const auto wait = std::min(
      maxInterval,
      interval + std::chrono::duration_cast<std::chrono::nanoseconds>(interval * random / 2));
  const Clock::time_point until = Clock::now() + wait;
  const Clock::time_point reportAt = began + polling_.reportAfter;
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (!reported && now >= reportAt) {
      reported = true;
      if (waiting_) waiting_(true);
    }
    if (now >= until) return false;
    if (ctx.WaitFor((reported ? until : std::min(until, reportAt)) - now)) return true;
  }
}

}  // namespace pelko
