#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "base/result.h"
#include "platform/handles.h"

namespace pelko {

// What tests change in the process: descriptors put where a user's terminal or a redirection
// would be, and limits. Platform code: test_system_posix.cpp, linked into tests only. Not
// thread-safe: standard output and the limits are the whole process's.

// A new pseudo-terminal: {primary, secondary}. What is written to the secondary is read from the
// primary as a terminal shows it; `columns` (when not 0) is the width it reports.
Result<std::pair<FileHandle, FileHandle>> OpenPseudoTerminal(int columns);
// A new pipe: {read end, write end}.
Result<std::pair<FileHandle, FileHandle>> OpenPipe();
// Everything that can be read from `file` now, without waiting for more.
std::string ReadAvailable(FileHandle file);
// Closes a file that no FileStream owns; nothing for no file.
void CloseFile(FileHandle file);
// The process's file-creation mask (umask), left as it is.
int FileCreationMask();

// A TCP socket bound to a free loopback port: {socket, port}; listening with room for `backlog`
// waiting connections unless `backlog` is 0.
// Closed with CloseSocket (socket_queue.h).
Result<std::pair<SocketHandle, int>> OpenLoopbackSocket(int backlog);
// Makes the receive buffer of `socket` (and of the connections a listening one accepts) about
// `bytes` long, so that what a slow reader has not taken stays with the sender.
void LimitReceiveBuffer(SocketHandle socket, int bytes);
// The next connection waiting on the listening `socket`: waits for one when `wait`, else no
// socket when there is none.
SocketHandle AcceptConnection(SocketHandle socket, bool wait);
// The connection `socket` as a file, for reading and writing it as a FileStream.
FileHandle SocketAsFile(SocketHandle socket);

// Puts `file` in the place of standard output for as long as the object lives, or leaves
// standard output closed for no file; the caller keeps owning `file`.
class StandardOutputSwap {
 public:
  explicit StandardOutputSwap(FileHandle file);
  ~StandardOutputSwap();
  StandardOutputSwap(const StandardOutputSwap&) = delete;
  StandardOutputSwap& operator=(const StandardOutputSwap&) = delete;

 private:
  int saved_;
};

// Limits the size of the files this process writes to `bytes` for as long as the object lives:
// a write beyond it fails (with "file too large") instead of ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  uint64_t saved_;
  void (*savedHandler_)(int);
};

}  // namespace pelko
