/*
 * Reads the kernel's count of unacknowledged bytes of a socket, once the descriptor's device and
 * inode match those noted at construction.
 */
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/socket_queue.h"

namespace pelko {

namespace {
int fdOf(SocketHandle socket) { return static_cast<int>(socket.native()); }
}  // namespace

WatchedSocket::WatchedSocket(SocketHandle socket) : socket_(socket) {
  struct stat st {};
  // A descriptor that is closed or is no socket leaves known_ false, and UnsentBytes then answers
  // -1 from the start.
  if (::fstat(fdOf(socket_), &st) == 0 && S_ISSOCK(st.st_mode)) {
    device_ = st.st_dev;
    inode_ = st.st_ino;
    known_ = true;
  }
}

int64_t WatchedSocket::UnsentBytes() const {
  struct stat st {};
  if (!known_ || ::fstat(fdOf(socket_), &st) != 0 || st.st_dev != device_ || st.st_ino != inode_)
    return -1;
  int queued = 0;
  if (::ioctl(fdOf(socket_), SIOCOUTQ, &queued) != 0) return -1;
  return queued;
}

int CloseSocket(SocketHandle socket) { return ::close(fdOf(socket)); }

}  // namespace pelko
