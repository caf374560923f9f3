#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "base/streams.h"
#include "platform/file_stream.h"

namespace pelko {

// The kind of the error for a path that does not exist, so callers can tell a missing file
// from other failures: err.As<NotExistError>() is non-null.
struct NotExistError {};
bool IsNotExist(const Error& err);

// True when `path` exists (file or directory); false without error when it does not; false and
// the system's error ("stat PATH: reason") for any other failure to look it up.
Result<bool> DirectoryOrFileExists(const std::string& path);

// Creates the one directory `path` (not its parents) with `mode` (before the umask) unless
// something already exists there, even a file. Errors are the system's ("mkdir PATH: reason").
Error CreateDirectoryIfNotExists(const std::string& path, int mode);

// "" and "-" give standard output; any other name is opened read-write, created when missing
// (0666 before the umask) and truncated. The caller owns the stream.
Result<std::shared_ptr<FileStream>> OpenForWriting(const std::string& name);

// The whole content of `path`, at most `limit` bytes. A missing file gives an error of kind
// NotExistError; errors read "open PATH: reason" or "read PATH: reason", and a longer file
// "read PATH: larger than LIMIT bytes" once LIMIT bytes have been read.
Result<std::string> ReadWholeFile(const std::string& path, size_t limit);

// Replaces `path` with `bytes` so that a failure at any point leaves the previous file as it
// was: the bytes go to a temporary file in the same directory, created with `mode`, flushed
// to disk and then renamed over `path`. The temporary file is removed on failure. Errors are
// the system's, with the operation and the path.
Error ReplaceFile(const std::string& path, const std::string& bytes, int mode);

// 0666 less the process's umask: the mode open(2) gives a file it creates, for ReplaceFile on a
// file the user names. Reads the umask by setting it and back, so call it while no other thread
// creates files.
int NewFileMode();

}  // namespace pelko
