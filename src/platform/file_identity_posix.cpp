/*
 * Builds a comparable identity from stat's device and inode numbers; a failed lookup gives
 * nothing.
 */
#include <sys/stat.h>

#include "platform/file_identity.h"

namespace pelko {

std::optional<FileId> FileIdentity(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

}  // namespace pelko
