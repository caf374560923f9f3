#pragma once

#include <cstdint>

namespace pelko {

// An open file as code above the platform layer holds it: opaque, passed on and compared only,
// so that nothing there depends on how a platform names its files (a POSIX descriptor; on
// Windows a C runtime descriptor, with the HANDLE behind it). The default one is no file.
// Copyable; does not own the file, its FileStream or its platform code does.
class FileHandle {
 public:
  FileHandle() = default;

  static FileHandle StandardInput() { return FileHandle(0); }
  static FileHandle StandardOutput() { return FileHandle(1); }
  static FileHandle StandardError() { return FileHandle(2); }

  bool valid() const { return native_ >= 0; }
  bool operator==(const FileHandle&) const = default;

  // For platform code only: the number the system knows the file by, and back.
  static FileHandle FromNative(int native) { return FileHandle(native); }
  int native() const { return native_; }

 private:
  explicit FileHandle(int native) : native_(native < 0 ? -1 : native) {}
  int native_ = -1;
};

// A socket as code above the platform layer holds it, in the same way: a descriptor on POSIX, a
// SOCKET on Windows. The default one is no socket. Copyable; does not own the socket.
class SocketHandle {
 public:
  SocketHandle() = default;

  bool valid() const { return native_ != kNone; }
  bool operator==(const SocketHandle&) const = default;

  // For platform code and a transport's socket callbacks only.
  static SocketHandle FromNative(std::intptr_t native) { return SocketHandle(native); }
  std::intptr_t native() const { return native_; }

 private:
  static constexpr std::intptr_t kNone = -1;
  explicit SocketHandle(std::intptr_t native) : native_(native) {}
  std::intptr_t native_ = kNone;
};

}  // namespace pelko
