#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace pelko {

// Directories for the program's private state. Platform code: directory_posix.cpp here, a
// *_win32.cpp on Windows. Thread-safe.

// Creates `path` and each missing parent with mode 0700 (before the umask); directories that
// exist already are left as they are. Returns the directories it made, parents first, so the
// caller can take them away again; on failure, with the system's error ("mkdir PATH: reason").
Result<std::vector<std::string>> MakePrivateDirectories(const std::string& path);

// Removes the directory `path` if it is empty. Errors are the system's ("remove PATH: reason"),
// one of them for a directory that is not empty.
Error RemoveEmptyDirectory(const std::string& path);

// The names of the entries of `dir`, without "." and "..", in no particular order. A missing
// directory has no entries; other errors are the system's ("open PATH: reason").
Result<std::vector<std::string>> ListDirectory(const std::string& dir);

// Creates a new directory, private to the user (0700), in the system's place for temporary
// files, named `prefix` followed by random characters. Errors are the system's.
Result<std::string> MakeTemporaryDirectory(const std::string& prefix);

// One entry of a directory being read by ReadDirectory; valid during the visit only.
class DirectoryEntry {
 public:
  DirectoryEntry(int dirFd, unsigned char type, const char* name)
      : dirFd_(dirFd), type_(type), name_(name) {}

  std::string_view name() const { return name_; }
  // Whether the entry itself (not a symbolic link's target) is a directory. The listing usually
  // tells; when it does not, this costs one lookup.
  bool IsDirectory() const;

 private:
  int dirFd_;
  unsigned char type_;
  std::string_view name_;
};

// Calls `visit` with each entry of the directory `path` ("" is the current directory) but "."
// and "..", in no particular order. The entries are read in large batches into `buffer` (`size`
// bytes), the caller's, so that a walk over many directories allocates nothing per directory
// (getdents64 on Linux). A directory that cannot be opened has no entries; a failing read ends
// them early.
void ReadDirectory(const std::string& path, char* buffer, size_t size,
                   const std::function<void(const DirectoryEntry&)>& visit);

}  // namespace pelko
