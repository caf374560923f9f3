#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace pelko {

// An unbuffered hand-over queue between threads: Send blocks until a receiver has taken the
// value. Receive returns nothing once the channel is closed and no sender is waiting. Closing
// wakes every waiter; sending on a closed channel returns false. Thread-safe.
//
// Each kind of waiter has its own condition, and a hand-over wakes one thread of the kind that
// can go on: with 30 workers on one channel, waking them all per value cost more CPU than the
// work they hand over.
template <class T>
class Channel {
 public:
  Channel() = default;
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Hands `value` over; true once a receiver took it, false when the channel was closed first.
  bool Send(T value) {
    std::unique_lock<std::mutex> lock(mu_);
    slotFree_.wait(lock, [&] { return closed_ || !slot_.has_value(); });
    if (closed_) return false;
    slot_.emplace(std::move(value));
    uint64_t ticket = ++sent_;
    filled_.notify_one();
    // Only this sender waits here: the slot stays full until its value is taken.
    taken_.wait(lock, [&] { return takenCount_ >= ticket || closed_; });
    if (takenCount_ >= ticket) return true;
    slot_.reset();  // closed before anyone took it
    return false;
  }

  std::optional<T> Receive() {
    std::unique_lock<std::mutex> lock(mu_);
    filled_.wait(lock, [&] { return slot_.has_value() || closed_; });
    if (!slot_.has_value()) return std::nullopt;
    std::optional<T> value(std::move(slot_));
    slot_.reset();
    ++takenCount_;
    taken_.notify_one();
    slotFree_.notify_one();
    return value;
  }

  void Close() {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
    slotFree_.notify_all();
    filled_.notify_all();
    taken_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable slotFree_;  // senders waiting for the slot
  std::condition_variable filled_;    // receivers waiting for a value
  std::condition_variable taken_;     // the sender whose value is in the slot
  std::optional<T> slot_;
  uint64_t sent_ = 0;
  uint64_t takenCount_ = 0;
  bool closed_ = false;
};

}  // namespace pelko
