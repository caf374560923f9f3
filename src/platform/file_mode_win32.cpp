#include "platform/file_mode.h"
#include "platform/win32_text.h"

namespace pelko {

// Windows keeps no permission bits: who may read a file is its access list, and a file under the
// user's profile is the user's alone by default. The bits given are the owner's: read and write,
// or read only for a read-only file.
Result<int> FilePermissions(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Win32Error("stat", path, GetLastError());
  return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0400 : 0600;
}

}  // namespace pelko
