#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/file_stream.h"

namespace pelko {

// A file being written under a hidden, unique, locked temporary name beside its final name, so
// that the final name only ever holds a whole file or what was there before. Commit renames it
// into place; destroyed without a commit, the temporary file is removed. The lock (flock) lasts
// as long as the object, which lets RemoveAbandonedPendingFiles tell the leftover of a killed
// process from a file still being written. Being a FileStream, it can also be read back (from
// Rewind), so that an answer can arrive straight into its output's file. Platform code:
// pending_file_posix.cpp. One object is used by one thread at a time.
class PendingFile : public FileStream {
 public:
  // Creates the temporary file for `finalPath` with mode 0666 less the umask. Errors name the
  // final path: "open PATH: reason".
  static Result<std::unique_ptr<PendingFile>> Create(const std::string& finalPath);
  ~PendingFile() override;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Closes the file and renames it over the final path. On failure the temporary file is removed
  // and the final path is left as it was; the error names the final path, as every error of the
  // stream does.
  Error Commit();

  const std::string& finalPath() const { return path(); }
  const std::string& tempPath() const { return tempPath_; }

 private:
  PendingFile(int fd, std::string finalPath, std::string tempPath);

  std::string tempPath_;
};

// A new name, random in part, for the temporary file that becomes the file named `name` (a name
// without directory): ".NAME.pelko-XXXXXX.tmp", hidden and recognisably ours.
std::string NewPendingFileName(const std::string& name);
// True when `name` (a name without directory) is one that PendingFile gives its temporary files.
bool IsPendingFileName(std::string_view name);

// Removes the temporary files that PendingFile objects of ended processes left in `dir` (after a
// kill -9 or a power cut); files still locked by a live writer are left alone. Best effort:
// returns how many it removed, and skips what it cannot look at or remove.
int RemoveAbandonedPendingFiles(const std::string& dir);

}  // namespace pelko
