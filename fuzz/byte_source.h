#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace pelko::fuzz {

// Takes typed values off the front of a fuzz input, so one input describes a whole set of
// records. Past the end every value is zero or empty, so any input maps to one fixed sequence.
// Strings follow libFuzzer's FuzzedDataProvider: a backslash followed by anything but a second
// backslash ends the string, "\\" stands for one backslash. Written here rather than taken from
// clang's headers so the replay build needs no clang. Not thread-safe.
class ByteSource {
 public:
  ByteSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool empty() const { return size_ == 0; }

  uint8_t Byte() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }

  bool Bool() { return Byte() & 1; }

  // A value in [0, n), n > 0.
  size_t Below(size_t n) { return Byte() % n; }

  uint64_t Bits64() {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | Byte();
    return bits;
  }

  // Any bit pattern: NaN, infinities and subnormals included.
  double Double() {
    const uint64_t bits = Bits64();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }

  float Float() {
    const auto bits = static_cast<uint32_t>(Bits64());
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }

  std::string String(size_t maxLength) {
    std::string s;
    while (s.size() < maxLength && size_ > 0) {
      char c = static_cast<char>(Byte());
      if (c == '\\' && size_ > 0) {
        if (static_cast<char>(*data_) != '\\') break;
        Byte();
      }
      s += c;
    }
    return s;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace pelko::fuzz
