/*
 * Opens a nameless temporary file, directly where the file system can and otherwise by unlinking a
 * named one.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/spool_file.h"

namespace pelko {

Result<std::shared_ptr<FileStream>> NewSpoolFile() {
  const char* tmp = std::getenv("TMPDIR");
  return NewSpoolFileIn(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
}

Result<std::shared_ptr<FileStream>> NewSpoolFileIn(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // A kernel that does not know O_TMPFILE sees a directory opened for writing and answers EISDIR.
  // Other errors, such as ENOENT, go straight to the caller.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a named one, unlinked at once.
    std::string path = dir + "/.pelko-spool-XXXXXX";
    fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(path.c_str());
  }
  if (fd < 0) return SystemError("open", dir, errno);
  return std::make_shared<FileStream>(FileHandle::FromNative(fd), dir + "/(spool)");
}

}  // namespace pelko
