#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace pelko::emulator {

// A network link between the clients and the service, one rate per direction shared by every
// connection: upstream carries request bodies, downstream answer bodies (heads are not counted).
// Each piece of a body waits for its turn on the link, first come first served, so that the
// connections share the rate evenly and none is starved, and the link as a whole carries no more
// than its rate. A rate of 0 is an unlimited link, the start-up state. Thread-safe; Stop ends
// every wait for good.
class LinkModel {
 public:
  // The most one piece takes of a link, so that 30 connections take turns often.
  static constexpr size_t kPieceBytes = 16 << 10;

  // {"up_bytes_per_second": N, "down_bytes_per_second": N}, each optional, 0 for unlimited;
  // returns an error text or "".
  std::string Set(const nlohmann::json& rates);
  // Back to unlimited both ways.
  void Reset();
  void Stop();

  bool UpLimited() const;
  bool DownLimited() const;
  // Wait until the link has carried `bytes` more of an upload or an answer.
  void CarryUp(size_t bytes);
  void CarryDown(size_t bytes);

  nlohmann::ordered_json Json() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Direction {
    uint64_t bytesPerSecond = 0;
    // When the link is free again: the end of the last piece given a turn.
    Clock::time_point freeAt;
  };

  void Carry(Direction& d, size_t bytes);

  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
  Direction up_;
  Direction down_;
};

}  // namespace pelko::emulator
