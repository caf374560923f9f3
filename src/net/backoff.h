#pragma once

#include <chrono>
#include <optional>

#include "base/clock.h"
#include "base/context.h"

namespace pelko {

// The settings of one exponential back-off schedule; the defaults are the program's.
struct BackOffSettings {
  std::chrono::nanoseconds initialInterval = std::chrono::milliseconds(500);
  double randomizationFactor = 0.5;
  double multiplier = 2.0;
  std::chrono::nanoseconds maxInterval = std::chrono::seconds(60);
  std::chrono::nanoseconds maxElapsedTime = std::chrono::minutes(15);
  int maxRetries = 3;
};

// The waits between the attempts of one call, with jitter, a retry limit, an elapsed-time limit
// and cancellation. One per call, used by one thread; never shared.
class ExponentialBackOff {
 public:
  ExponentialBackOff(BackOffSettings settings, Context ctx,
                     MonotonicClock now = std::chrono::steady_clock::now);

  // Starts over: the current interval becomes the initial one, no retry is counted yet and the
  // elapsed time starts now.
  void Reset();
  // The next wait, or nothing when the schedule stops: the context is cancelled, the retries are
  // used up (otherwise one more is counted) or the elapsed time is over its limit.
  std::optional<std::chrono::nanoseconds> NextBackOff();

 private:
  const BackOffSettings settings_;
  const Context ctx_;
  const MonotonicClock now_;
  std::chrono::nanoseconds current_;
  std::chrono::steady_clock::time_point start_;
  int retries_ = 0;
};

// A wait drawn around `current`: min = current * (1 - factor), max = current * (1 + factor),
// result = min + random * (max - min + 1 ns), truncated to whole nanoseconds. `random` is in
// [0, 1).
std::chrono::nanoseconds RandomizedInterval(double factor, double random,
                                            std::chrono::nanoseconds current);

// A uniform number in [0, 1) from one process-wide generator. Thread-safe.
double UniformRandom();

}  // namespace pelko
