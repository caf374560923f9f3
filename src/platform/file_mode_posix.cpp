/*
 * Reads permission bits through stat; the 07777 mask drops the file type, so 0100644 gives 0644.
 */
#include <sys/stat.h>

#include <cerrno>

#include "base/streams.h"
#include "platform/file_mode.h"

namespace pelko {

Result<int> FilePermissions(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return Error::New("stat " + path + ": " + SystemReason(errno));
  }
  return static_cast<int>(st.st_mode & 07777);
}

}  // namespace pelko
