/*
 * Moves bytes between memory, file descriptors and strings, and turns errno values into readable
 * errors. FileStream wraps a descriptor, with -1 marking it closed, and its destructor closes an
 * owned one that is still open. ReadAll and Copy work on the abstract Reader and Writer and pull
 * 64 KiB at a time until a read returns 0.
 */
#include "base/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pelko {

// Clamping to the bytes left makes a read at the end return 0, which the loops in ReadAll and Copy
// take as the end.
Result<size_t> BytesReader::Read(char* buf, size_t n) {
  size_t left = bytes_->size() - offset_;
  size_t k = n < left ? n : left;
  std::memcpy(buf, bytes_->data() + offset_, k);
  offset_ += k;
  return k;
}

FileStream::~FileStream() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

Result<size_t> FileStream::Read(char* buf, size_t n) {
  if (fd_ < 0) return SystemError("read", path_, EBADF);
  for (;;) {
    ssize_t k = ::read(fd_, buf, n);
    if (k >= 0) return static_cast<size_t>(k);
    // A signal may interrupt the call before data arrives; that is no failure, so the read is
    // tried again.
    if (errno != EINTR) return SystemError("read", path_, errno);
  }
}

Result<size_t> FileStream::Write(std::string_view bytes) {
  if (fd_ < 0) return Result<size_t>(0, SystemError("write", path_, EBADF));
  size_t done = 0;
  while (done < bytes.size()) {
    // The system may accept fewer bytes than offered, so the loop goes on from done. On failure
    // the count written so far travels with the error.
    ssize_t k = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (k < 0) {
      if (errno == EINTR) continue;
      return Result<size_t>(done, SystemError("write", path_, errno));
    }
    done += static_cast<size_t>(k);
  }
  return done;
}

Error FileStream::Close() {
  if (fd_ < 0) return SystemError("close", path_, EBADF);
  int fd = fd_;
  // Cleared before closing, so neither the destructor nor a second Close can close a descriptor
  // number that may since have been reused.
  fd_ = -1;
  if (!owned_) return Error();
  if (::close(fd) != 0) return SystemError("close", path_, errno);
  return Error();
}

Error FileStream::Rewind() {
  if (fd_ < 0) return SystemError("seek", path_, EBADF);
  if (::lseek(fd_, 0, SEEK_SET) != 0) return SystemError("seek", path_, errno);
  return Error();
}

int64_t FileStream::Size() const {
  struct stat st;
  // For pipes and terminals st_size does not tell how much can be read, so just regular files
  // report a size.
  if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

Result<std::shared_ptr<FileStream>> OpenForReading(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SystemError("open", path, errno);
  return std::make_shared<FileStream>(fd, path);
}

Result<std::shared_ptr<FileStream>> CreateFile(const std::string& path, int mode) {
  // Opened for reading too, so that the content can be read back after Rewind.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return SystemError("open", path, errno);
  return std::make_shared<FileStream>(fd, path);
}

std::shared_ptr<FileStream> StandardOutput() {
  return std::make_shared<FileStream>(STDOUT_FILENO, "/dev/stdout", false);
}

std::string SystemReason(int err) {
  std::string reason = std::strerror(err);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] += 'a' - 'A';
  return reason;
}

Error SystemError(const std::string& op, const std::string& path, int err) {
  return Error::New(op + " " + path + ": " + SystemReason(err));
}

Result<std::string> ReadAll(Reader& r) {
  std::string out;
  // A file's bytes fit at once: growing by doubling would briefly hold the old and the new
  // buffer, which for many large uploads in parallel nearly doubles the peak memory.
  if (auto* file = dynamic_cast<FileStream*>(&r); file != nullptr && file->Size() > 0) {
    out.reserve(static_cast<size_t>(file->Size()));
  }
  char buf[64 * 1024];
  for (;;) {
    auto n = r.Read(buf, sizeof buf);
    if (!n.ok()) return n.error();
    if (*n == 0) return out;
    out.append(buf, *n);
  }
}

Result<size_t> Copy(Writer& w, Reader& r) {
  size_t total = 0;
  char buf[64 * 1024];
  for (;;) {
    auto n = r.Read(buf, sizeof buf);
    if (!n.ok()) return Result<size_t>(total, n.error());
    if (*n == 0) return total;
    auto written = w.Write(std::string_view(buf, *n));
    // Counted before the error check, because a failed write may still have written part of the
    // block.
    if (written.has_value()) total += *written;
    if (!written.ok()) return Result<size_t>(total, written.error());
  }
}

}  // namespace pelko
