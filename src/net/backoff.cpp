#include "net/backoff.h"

#include <mutex>
#include <random>

namespace pelko {

ExponentialBackOff::ExponentialBackOff(BackOffSettings settings, Context ctx, MonotonicClock now)
    : settings_(settings), ctx_(std::move(ctx)), now_(std::move(now)) {
  Reset();
}

void ExponentialBackOff::Reset() {
  current_ = settings_.initialInterval;
  retries_ = 0;
  start_ = now_();
}

std::optional<std::chrono::nanoseconds> ExponentialBackOff::NextBackOff() {
  if (ctx_.IsCanceled()) return std::nullopt;
  if (retries_ >= settings_.maxRetries) return std::nullopt;
  ++retries_;
  // The retry is already counted here, so a call refused for elapsed time still uses one up.
  if (now_() - start_ > settings_.maxElapsedTime) return std::nullopt;
  auto wait = RandomizedInterval(settings_.randomizationFactor, UniformRandom(), current_);
  // Comparing before multiplying keeps the product below the maximum: with 60 s and multiplier 2,
  // 16 s becomes 32 s, and 32 s becomes 60 s.
  if (static_cast<double>(current_.count()) >=
      static_cast<double>(settings_.maxInterval.count()) / settings_.multiplier) {
    current_ = settings_.maxInterval;
  } else {
    current_ = std::chrono::nanoseconds(
        static_cast<int64_t>(static_cast<double>(current_.count()) * settings_.multiplier));
  }
  return wait;
}

std::chrono::nanoseconds RandomizedInterval(double factor, double random,
                                            std::chrono::nanoseconds current) {
  double cur = static_cast<double>(current.count());
  double delta = factor * cur;
  double min = cur - delta;
  double max = cur + delta;
  return std::chrono::nanoseconds(static_cast<int64_t>(min + random * (max - min + 1)));
}

double UniformRandom() {
  static std::mutex mu;
  static std::mt19937_64 gen{std::random_device{}()};
  // Each draw changes the generator's state, so draws must not overlap.
  std::lock_guard<std::mutex> lock(mu);
  return std::uniform_real_distribution<double>(0.0, 1.0)(gen);
}

}  // namespace pelko
