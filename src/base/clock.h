#pragma once

#include <chrono>
#include <functional>

#include "base/context.h"

namespace pelko {

// The monotonic clock as the schedules and freshness rules see it: a function, so that a test
// can set the time instead of waiting for it.
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

// Waits `d` or until `ctx` is cancelled; true when cancelled. Context::WaitFor in the program, a
// step of a test's clock in tests.
using CancellableWait = std::function<bool(const Context& ctx, std::chrono::nanoseconds d)>;

inline bool WaitUnlessCancelled(const Context& ctx, std::chrono::nanoseconds d) {
  return ctx.WaitFor(d);
}

}  // namespace pelko
