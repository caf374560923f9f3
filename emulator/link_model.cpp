#include "link_model.h"

namespace pelko::emulator {

std::string LinkModel::Set(const nlohmann::json& rates) {
  const char* const keys[] = {"up_bytes_per_second", "down_bytes_per_second"};
  if (!rates.is_object()) return "link takes a JSON object";
  for (const char* key : keys) {
    if (rates.contains(key) && !rates[key].is_number_unsigned() &&
        !(rates[key].is_number_integer() && rates[key].get<int64_t>() == 0)) {
      return std::string("\"") + key + "\" must be a whole number of bytes per second, 0 for none";
    }
  }
  std::lock_guard lock(mutex_);
  if (rates.contains(keys[0])) up_.bytesPerSecond = rates[keys[0]].get<uint64_t>();
  if (rates.contains(keys[1])) down_.bytesPerSecond = rates[keys[1]].get<uint64_t>();
  return "";
}

void LinkModel::Reset() {
  std::lock_guard lock(mutex_);
  up_ = Direction();
  down_ = Direction();
}

void LinkModel::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  stopped_.notify_all();
}

bool LinkModel::UpLimited() const {
  std::lock_guard lock(mutex_);
  return up_.bytesPerSecond > 0;
}

bool LinkModel::DownLimited() const {
  std::lock_guard lock(mutex_);
  return down_.bytesPerSecond > 0;
}

void LinkModel::CarryUp(size_t bytes) { Carry(up_, bytes); }

void LinkModel::CarryDown(size_t bytes) { Carry(down_, bytes); }

void LinkModel::Carry(Direction& d, size_t bytes) {
  std::unique_lock lock(mutex_);
  if (d.bytesPerSecond == 0 || stop_) return;
  // An idle link saves up no capacity: a piece starts now or when the one before it ends.
  const auto start = std::max(Clock::now(), d.freeAt);
  d.freeAt = start + std::chrono::nanoseconds(bytes * uint64_t{1'000'000'000} / d.bytesPerSecond);
  const auto done = d.freeAt;
  stopped_.wait_until(lock, done, [&] { return stop_; });
}

nlohmann::ordered_json LinkModel::Json() const {
  std::lock_guard lock(mutex_);
  return {{"up_bytes_per_second", up_.bytesPerSecond},
          {"down_bytes_per_second", down_.bytesPerSecond}};
}

}  // namespace pelko::emulator
