#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace pelko {

// std::latch's count_down, wait and arrive_and_wait over a mutex and a condition variable.
// libstdc++ 12 waits on a std::latch without futexes on Windows, and those waits miss wake-ups
// under wine; tests that run there take this one, as pelko itself waits on condition variables
// only. Thread-safe.
class Latch {
 public:
  explicit Latch(std::ptrdiff_t count) : count_(count) {}
  Latch(const Latch&) = delete;
  Latch& operator=(const Latch&) = delete;

  void count_down() {
    std::lock_guard<std::mutex> lock(mu_);
    if (count_ > 0 && --count_ == 0) zero_.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mu_);
    zero_.wait(lock, [this] { return count_ == 0; });
  }
  void arrive_and_wait() {
    count_down();
    wait();
  }

 private:
  std::mutex mu_;
  std::condition_variable zero_;
  std::ptrdiff_t count_;
};

}  // namespace pelko
