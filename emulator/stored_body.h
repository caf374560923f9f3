#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace pelko::emulator {

// A large uploaded body kept on disk rather than in memory: an unlinked temporary file (under
// TMPDIR), with the SHA-256 and the size worked out as the bytes arrive. Runs of zero bytes are
// skipped rather than written, so a sparse upload stays sparse. Filled by one thread, then read
// by any number at once.
class StoredBody {
 public:
  // Nothing when no temporary file can be made.
  static std::unique_ptr<StoredBody> Create();
  ~StoredBody();
  StoredBody(const StoredBody&) = delete;
  StoredBody& operator=(const StoredBody&) = delete;

  bool Append(const char* data, size_t size);
  // Ends the filling: sets the file's length and the hash. False on a write failure.
  bool Finish();

  size_t size() const { return size_; }
  const std::string& sha256() const { return sha256_; }
  // Up to `length` bytes from `offset`; fewer at the end. Empty on a read failure.
  std::string Read(size_t offset, size_t length) const;

 private:
  StoredBody(int fd, void* digest) : fd_(fd), digest_(digest) {}

  int fd_;
  void* digest_;  // the EVP_MD_CTX while filling
  size_t size_ = 0;
  std::string sha256_;
};

}  // namespace pelko::emulator
