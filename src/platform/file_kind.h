#pragma once

#include <string>

#include "base/error.h"
#include "base/result.h"

namespace pelko {

// What a path names, following symbolic links: enough to tell a file that may be replaced from
// one that must not be (a device, a directory, a fifo, a socket). Platform code:
// file_kind_posix.cpp here, a *_win32.cpp on Windows. Thread-safe.
enum class FileKind { kMissing, kRegular, kDirectory, kDevice, kFifo, kSocket, kOther };

// The kind of the file at `path`; kMissing when nothing is there (a dangling link included) or
// a directory part of the path is not a directory.
FileKind FileKindOf(const std::string& path);

// "a directory", "a device", "a fifo", "a socket" or "not a regular file", for messages.
const char* FileKindName(FileKind kind);

// The path a chain of symbolic links at the last element of `path` ends in (each relative link
// read against the directory of the link), or `path` itself when it is no link. Replacing that
// path, rather than `path`, replaces the file a link points to and keeps the link. Errors are the
// system's ("readlink PATH: reason"), a loop of links among them.
Result<std::string> FollowSymlinks(const std::string& path);

// Whether files can be created in the directory `dir`: none for yes, else the system's answer
// ("access DIR: permission denied"). Asks the system for the process's rights; it does not try.
Error CheckCanCreateIn(const std::string& dir);

}  // namespace pelko
