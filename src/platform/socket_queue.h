#pragma once

#include <cstdint>

#include "platform/handles.h"

namespace pelko {

// A TCP socket whose send queue is watched: the bytes written to it but not yet acknowledged by
// the peer. An upload's last bytes wait there while a slow link carries them, so a queue that
// shrinks shows bytes moving after the program has handed over its last one. The socket's
// identity is taken when it is watched, so that once it is closed and its number reused by
// another file, that file is not taken for it. Platform code: socket_queue_posix.cpp (Linux's
// SIOCOUTQ). Copyable; used by one thread at a time.
class WatchedSocket {
 public:
  explicit WatchedSocket(SocketHandle socket);

  // The bytes still to be acknowledged; -1 when the socket is gone or that cannot be told.
  int64_t UnsentBytes() const;
  SocketHandle Socket() const { return socket_; }

 private:
  SocketHandle socket_;
  uint64_t device_ = 0;
  uint64_t inode_ = 0;
  bool known_ = false;
};

// Closes `socket` as its owner's close callback must: 0 on success.
int CloseSocket(SocketHandle socket);

}  // namespace pelko
