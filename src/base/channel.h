#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace pelko {

// An unbuffered hand-over queue between threads: Send blocks until a receiver has taken the
// value. Receive returns nothing once the channel is closed and no sender is waiting. Closing
// wakes every waiter; sending on a closed channel returns false. Thread-safe.
template <class T>
class Channel {
 public:
  Channel() = default;
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Hands `value` over; true once a receiver took it, false when the channel was closed first.
  bool Send(T value) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return closed_ || !slot_.has_value(); });
    if (closed_) return false;
    slot_.emplace(std::move(value));
    uint64_t ticket = ++sent_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return taken_ >= ticket || closed_; });
    if (taken_ >= ticket) return true;
    slot_.reset();  // closed before anyone took it
    return false;
  }

  std::optional<T> Receive() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return slot_.has_value() || closed_; });
    if (!slot_.has_value()) return std::nullopt;
    std::optional<T> value(std::move(slot_));
    slot_.reset();
    ++taken_;
    cv_.notify_all();
    return value;
  }

  void Close() {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<T> slot_;
  uint64_t sent_ = 0;
  uint64_t taken_ = 0;
  bool closed_ = false;
};

}  // namespace pelko
