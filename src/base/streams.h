#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/result.h"

namespace pelko {

// A source of bytes. Abstract because bodies and results come from memory or from files; the
// real ones are BytesReader and FileStream, tests add their own. Read returns 0 at the end.
class Reader {
 public:
  virtual ~Reader() = default;
  virtual Result<size_t> Read(char* buf, size_t n) = 0;
};

// Something that holds a resource until closed.
class Closer {
 public:
  virtual ~Closer() = default;
  virtual Error Close() = 0;
};

class ReadCloser : public Reader, public Closer {};

// A source that can start again from its first byte. Lets a request body that lives in a file be
// sent again (a retry) by reading the file again, instead of holding it in memory.
class Rewinder {
 public:
  virtual ~Rewinder() = default;
  // Makes the next Read return the first byte again; an error when the source cannot go back
  // (a pipe).
  virtual Error Rewind() = 0;
};

// A sink of bytes. Write writes everything or fails; the count is what was written.
class Writer {
 public:
  virtual ~Writer() = default;
  virtual Result<size_t> Write(std::string_view bytes) = 0;
};

class WriteCloser : public Writer, public Closer {};

// A reader that knows how many bytes it holds in all, so that ReadAll can size its buffer once;
// the real one is FileStream.
class SizedReader : public ReadCloser {
 public:
  // The number of bytes, or -1 when it cannot tell.
  virtual int64_t Size() const = 0;
};

// Reads from shared, immutable bytes. Several readers may share the same bytes, so a body saved
// once can be re-sent on every attempt without copying. Close does nothing.
class BytesReader : public ReadCloser {
 public:
  explicit BytesReader(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}
  explicit BytesReader(std::string bytes)
      : bytes_(std::make_shared<const std::string>(std::move(bytes))) {}

  Result<size_t> Read(char* buf, size_t n) override;
  Error Close() override { return Error(); }

  // The bytes not read yet.
  std::string_view Unread() const { return std::string_view(*bytes_).substr(offset_); }
  // The whole shared buffer and how far it has been read.
  const std::shared_ptr<const std::string>& Shared() const { return bytes_; }
  size_t Offset() const { return offset_; }

 private:
  std::shared_ptr<const std::string> bytes_;
  size_t offset_ = 0;
};

// The operating system's reason for errno `err`, in lower case like "permission denied".
std::string SystemReason(int err);
// "OP PATH: REASON", the system error of a file operation; its cause is the REASON alone.
Error SystemError(const std::string& op, const std::string& path, int err);

// Reads `r` to its end.
Result<std::string> ReadAll(Reader& r);
// Copies `r` to `w` until the end; returns the number of bytes copied.
Result<size_t> Copy(Writer& w, Reader& r);

// Closes each value that can be closed and ignores the outcome; null values and values that
// cannot be closed are skipped.
template <class T>
void TryCloseOne(T* v) {
  if (v == nullptr) return;
  if constexpr (std::is_base_of_v<Closer, T>) {
    (void)v->Close();
  } else if constexpr (std::is_polymorphic_v<T>) {
    if (auto* c = dynamic_cast<Closer*>(v)) (void)c->Close();
  }
}
template <class T>
void TryCloseOne(const std::shared_ptr<T>& v) {
  TryCloseOne(v.get());
}
template <class... T>
void TryClose(const T&... values) {
  (TryCloseOne(values), ...);
}

}  // namespace pelko
