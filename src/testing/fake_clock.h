#pragma once

#include <chrono>
#include <mutex>
#include <vector>

#include "base/clock.h"

namespace pelko {

// A clock that moves only when told or when something waits on it: a wait returns at once,
// having moved the time on by its length, unless the context is already cancelled. Keeps every
// wait asked of it. Thread-safe.
class FakeClock {
 public:
  std::chrono::steady_clock::time_point Now() {
    std::lock_guard<std::mutex> lock(mu_);
    return now_;
  }
  void Advance(std::chrono::nanoseconds d) {
    std::lock_guard<std::mutex> lock(mu_);
    now_ += d;
  }
  std::vector<std::chrono::nanoseconds> Waits() {
    std::lock_guard<std::mutex> lock(mu_);
    return waits_;
  }

  MonotonicClock clock() {
    return [this] { return Now(); };
  }
  CancellableWait wait() {
    return [this](const Context& ctx, std::chrono::nanoseconds d) {
      if (ctx.IsCanceled()) return true;
      std::lock_guard<std::mutex> lock(mu_);
      waits_.push_back(d);
      now_ += d;
      return false;
    };
  }

 private:
  std::mutex mu_;
  // Far from the epoch, so that a time computed before it stays representable.
  std::chrono::steady_clock::time_point now_ =
      std::chrono::steady_clock::time_point() + std::chrono::hours(24 * 365);
  std::vector<std::chrono::nanoseconds> waits_;
};

}  // namespace pelko
