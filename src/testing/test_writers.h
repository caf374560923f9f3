#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "base/streams.h"

namespace pelko {

// Test writers of the output layer. StringWriter keeps everything written and is thread-safe,
// so a redraw thread may write while the test waits; FailingWriter refuses every write.

class StringWriter : public WriteCloser {
 public:
  Result<size_t> Write(std::string_view bytes) override {
    std::lock_guard<std::mutex> lock(mu_);
    text_ += bytes;
    ++writes_;
    return bytes.size();
  }
  Error Close() override {
    std::lock_guard<std::mutex> lock(mu_);
    ++closes_;
    return Error();
  }
  std::string Text() const {
    std::lock_guard<std::mutex> lock(mu_);
    return text_;
  }
  int Writes() const {
    std::lock_guard<std::mutex> lock(mu_);
    return writes_;
  }
  int Closes() const {
    std::lock_guard<std::mutex> lock(mu_);
    return closes_;
  }

 private:
  mutable std::mutex mu_;
  std::string text_;
  int writes_ = 0;
  int closes_ = 0;
};

class FailingWriter : public Writer {
 public:
  Result<size_t> Write(std::string_view) override {
    return Result<size_t>(0, Error::New("write out: no space left on device"));
  }
};

}  // namespace pelko
