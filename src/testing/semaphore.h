#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace pelko {

// std::counting_semaphore's acquire and release over a mutex and a condition variable, for the
// reason testing/latch.h gives: libstdc++ 12's own misses wake-ups under wine. Thread-safe.
class Semaphore {
 public:
  explicit Semaphore(std::ptrdiff_t permits) : permits_(permits) {}
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  void acquire() {
    std::unique_lock<std::mutex> lock(mu_);
    available_.wait(lock, [this] { return permits_ > 0; });
    --permits_;
  }
  void release(std::ptrdiff_t permits = 1) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      permits_ += permits;
    }
    available_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable available_;
  std::ptrdiff_t permits_;
};

}  // namespace pelko
