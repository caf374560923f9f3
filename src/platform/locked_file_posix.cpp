#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/streams.h"
#include "platform/locked_file.h"

namespace pelko {

namespace {

constexpr int kOpenFlags = O_RDWR | O_APPEND | O_CLOEXEC;

int lockExclusive(int fd, int how) {
  int rc;
  do {
    rc = ::flock(fd, how);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

}  // namespace

Result<LockedFile> LockedFile::CreateNew(const std::string& path) {
  int fd = ::open(path.c_str(), kOpenFlags | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return SystemError("open", path, errno);
  LockedFile file(fd, path);
  // Nobody else can hold a lock on a file that did not exist a moment ago, so this cannot wait.
  if (lockExclusive(fd, LOCK_EX) != 0) return SystemError("lock", path, errno);
  return file;
}

Result<LockedFile> LockedFile::TryLock(const std::string& path) {
  int fd = ::open(path.c_str(), kOpenFlags);
  if (fd < 0) return SystemError("open", path, errno);
  LockedFile file(fd, path);
  if (lockExclusive(fd, LOCK_EX | LOCK_NB) != 0) return SystemError("lock", path, errno);
  // The owner removes its file while holding the lock and then releases it; whoever opened the
  // name before the removal gets the lock on a file that no longer has a name.
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd, &opened) != 0) return SystemError("stat", path, errno);
  if (::stat(path.c_str(), &named) != 0) return SystemError("stat", path, errno);
  if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    return SystemError("lock", path, ENOENT);
  }
  return file;
}

LockedFile::LockedFile(LockedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

LockedFile::~LockedFile() {
  if (fd_ >= 0) ::close(fd_);
}

Error LockedFile::Append(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemError("write", path_, errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Error();
}

Result<std::string> LockedFile::ReadAll() {
  std::string content;
  char buf[16 * 1024];
  for (off_t at = 0;;) {
    ssize_t n = ::pread(fd_, buf, sizeof buf, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemError("read", path_, errno);
    }
    if (n == 0) return content;
    content.append(buf, static_cast<size_t>(n));
    at += n;
  }
}

Error LockedFile::Remove() {
  if (::unlink(path_.c_str()) != 0) return SystemError("remove", path_, errno);
  return Error();
}

}  // namespace pelko
