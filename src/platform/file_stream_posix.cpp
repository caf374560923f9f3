#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/context.h"
#include "platform/file_stream.h"

namespace pelko {

// A write end whose reader has gone polls as an error (POLLERR on a pipe, also on a reset
// socket); a full or broken file does not.
bool StandardOutputReaderGone() {
  pollfd fd{STDOUT_FILENO, POLLOUT, 0};
  return ::poll(&fd, 1, 0) == 1 && (fd.revents & POLLERR) != 0;
}

FileStream::~FileStream() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

Result<size_t> FileStream::Read(char* buf, size_t n) {
  if (fd_ < 0) return SystemError("read", path_, EBADF);
  for (;;) {
    ssize_t k = ::read(fd_, buf, n);
    if (k >= 0) return static_cast<size_t>(k);
    // A signal that interrupts the call before any data arrives is no failure, so the read is
    // tried again.
    if (errno != EINTR) return SystemError("read", path_, errno);
  }
}

Result<size_t> FileStream::Write(std::string_view bytes) {
  if (fd_ < 0) return Result<size_t>(0, SystemError("write", path_, EBADF));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t k = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (k < 0) {
      if (errno == EINTR) continue;
      if (fd_ == STDOUT_FILENO && !owned_) {
        return Result<size_t>(done, StandardOutputWriteError(errno));
      }
      return Result<size_t>(done, SystemError("write", path_, errno));
    }
    done += static_cast<size_t>(k);
  }
  return done;
}

Error FileStream::Close() {
  if (fd_ < 0) return SystemError("close", path_, EBADF);
  int fd = fd_;
  // Cleared before the close, so that even after a failure neither a second Close nor the
  // destructor closes a number that may by then belong to another file.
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
  if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

Result<std::shared_ptr<FileStream>> OpenForReading(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SystemError("open", path, errno);
  return std::make_shared<FileStream>(FileHandle::FromNative(fd), path);
}

Result<std::shared_ptr<FileStream>> CreateFile(const std::string& path, int mode) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return SystemError("open", path, errno);
  return std::make_shared<FileStream>(FileHandle::FromNative(fd), path);
}

std::shared_ptr<FileStream> StandardOutput() {
  return std::make_shared<FileStream>(FileHandle::StandardOutput(), "/dev/stdout", false);
}

std::shared_ptr<FileStream> StandardError() {
  return std::make_shared<FileStream>(FileHandle::StandardError(), "/dev/stderr", false);
}

}  // namespace pelko
