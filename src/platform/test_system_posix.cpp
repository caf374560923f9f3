/*
 * Gives tests pseudo-terminals, pipes and loopback sockets, and alters standard output or the file
 * size limit for the life of an object. The functions that open something hand over raw
 * descriptors, which the caller has to close. The two scoped classes save the old state in the
 * constructor and restore it in the destructor, so nested objects must end in reverse order.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/streams.h"
#include "platform/test_system.h"

namespace pelko {

namespace {
int fdOf(SocketHandle socket) { return static_cast<int>(socket.native()); }
}  // namespace

Result<std::pair<FileHandle, FileHandle>> OpenPseudoTerminal(int columns) {
  int primary = -1;
  int secondary = -1;
  struct winsize size {};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = 24;
  // With columns 0 no size is passed and the system's default stands; 80 gives 80 columns by 24
  // rows.
  if (::openpty(&primary, &secondary, nullptr, nullptr, columns > 0 ? &size : nullptr) != 0) {
    return SystemError("open", "pseudo-terminal", errno);
  }
  return std::pair{FileHandle::FromNative(primary), FileHandle::FromNative(secondary)};
}

Result<std::pair<FileHandle, FileHandle>> OpenPipe() {
  int fds[2];
  if (::pipe(fds) != 0) return SystemError("open", "pipe", errno);
  return std::pair{FileHandle::FromNative(fds[0]), FileHandle::FromNative(fds[1])};
}

// Reads until end of file, an error or nothing waiting. O_NONBLOCK stays set on the open file
// afterwards, so later reads do not wait either.
std::string ReadAvailable(FileHandle file) {
  const int fd = file.native();
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::string seen;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) seen.append(buf, size_t(n));
  return seen;
}

void CloseFile(FileHandle file) {
  if (file.valid()) ::close(file.native());
}

int FileCreationMask() {
  // The mask can be read only by setting it, so it is 0 until the next call puts it back.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<int>(mask);
}

Result<std::pair<SocketHandle, int>> OpenLoopbackSocket(int backlog) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return SystemError("open", "socket", errno);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // Port 0 in addr lets the kernel pick a free port, which getsockname then writes back into addr.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      (backlog > 0 && ::listen(fd, backlog) != 0)) {
    // Saved first, because close may change errno.
    int err = errno;
    ::close(fd);
    return SystemError("listen", "127.0.0.1", err);
  }
  return std::pair{SocketHandle::FromNative(fd), static_cast<int>(ntohs(addr.sin_port))};
}

void LimitReceiveBuffer(SocketHandle socket, int bytes) {
  ::setsockopt(fdOf(socket), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

SocketHandle AcceptConnection(SocketHandle socket, bool wait) {
  const int fd = fdOf(socket);
  if (wait) return SocketHandle::FromNative(::accept(fd, nullptr, nullptr));
  int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  // With no connection waiting this gives -1 at once, and the listening socket's own flags are
  // restored either way.
  int c = ::accept(fd, nullptr, nullptr);
  ::fcntl(fd, F_SETFL, flags);
  return SocketHandle::FromNative(c);
}

FileHandle SocketAsFile(SocketHandle socket) { return FileHandle::FromNative(fdOf(socket)); }

StandardOutputSwap::StandardOutputSwap(FileHandle file) {
  // Text still buffered belongs to the old target, so it is written before descriptor 1 changes.
  std::fflush(stdout);
  saved_ = ::dup(STDOUT_FILENO);
  if (file.valid()) {
    ::dup2(file.native(), STDOUT_FILENO);
  } else {
    ::close(STDOUT_FILENO);
  }
}

StandardOutputSwap::~StandardOutputSwap() {
  std::fflush(stdout);
  ::dup2(saved_, STDOUT_FILENO);
  ::close(saved_);
}

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
  struct rlimit limit;
  ::getrlimit(RLIMIT_FSIZE, &limit);
  saved_ = limit.rlim_cur;
  savedHandler_ = ::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit changes; the untouched hard limit is what lets the destructor raise it
  // again without privileges.
  limit.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  struct rlimit limit;
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = saved_;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  ::signal(SIGXFSZ, savedHandler_);
}

}  // namespace pelko
