#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/socket_queue.h"

namespace pelko {

WatchedSocket::WatchedSocket(int socket) : fd_(socket) {
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISSOCK(st.st_mode)) {
    device_ = st.st_dev;
    inode_ = st.st_ino;
    known_ = true;
  }
}

int64_t WatchedSocket::UnsentBytes() const {
  struct stat st {};
  if (!known_ || ::fstat(fd_, &st) != 0 || st.st_dev != device_ || st.st_ino != inode_) return -1;
  int queued = 0;
  if (::ioctl(fd_, SIOCOUTQ, &queued) != 0) return -1;
  return queued;
}

int CloseSocket(int socket) { return ::close(socket); }

}  // namespace pelko
