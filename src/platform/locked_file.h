#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace pelko {

// A file held under an exclusive advisory lock (flock) for as long as the object lives, so that
// another process can tell a live owner (the lock is held) from a dead one (the system released
// it). Platform code: locked_file_posix.cpp here, a *_win32.cpp on Windows. Move-only; one
// object is not thread-safe, its owner serialises the calls.
class LockedFile {
 public:
  // Creates `path`, which must not exist yet, with mode 0600 for reading and appending, and
  // locks it. Errors are the system's ("open PATH: reason"); an existing file is one of them.
  static Result<LockedFile> CreateNew(const std::string& path);
  // Opens the existing `path` for reading and appending and takes its lock without waiting.
  // Fails while another open file holds the lock (in any process, this one included), and when
  // `path` no longer names the file that was opened (its owner removed it meanwhile).
  static Result<LockedFile> TryLock(const std::string& path);

  LockedFile(LockedFile&& other) noexcept;
  LockedFile& operator=(LockedFile&& other) noexcept;
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  // Closes the file, which releases the lock; the file stays on disk.
  ~LockedFile();

  const std::string& path() const { return path_; }
  // Appends `bytes` at the end with write(2), nothing buffered, so they survive the process
  // being killed; they are not synced to disk.
  Error Append(std::string_view bytes);
  // The whole content, read from the start.
  Result<std::string> ReadAll();
  // Removes the file's name while the lock is still held; the object stays usable until it is
  // destroyed.
  Error Remove();

 private:
  LockedFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  int fd_ = -1;
  std::string path_;
};

}  // namespace pelko
