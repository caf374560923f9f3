#pragma once

#include <string>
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

}  // namespace pelko
