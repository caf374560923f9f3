#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/streams.h"
#include "platform/directory.h"

namespace pelko {

Result<std::vector<std::string>> MakePrivateDirectories(const std::string& path) {
  std::vector<std::string> made;
  // Each prefix ending before a separator, then the whole path; "/" and "" need no creating.
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    std::string prefix = path.substr(0, end);
    if (!prefix.empty()) {
      if (::mkdir(prefix.c_str(), 0700) == 0) {
        made.push_back(prefix);
      } else if (errno != EEXIST) {
        return {made, SystemError("mkdir", prefix, errno)};
      }
    }
    if (end == std::string::npos) return made;
  }
}

Error RemoveEmptyDirectory(const std::string& path) {
  if (::rmdir(path.c_str()) != 0) return SystemError("remove", path, errno);
  return Error();
}

Result<std::vector<std::string>> ListDirectory(const std::string& dir) {
  std::unique_ptr<DIR, int (*)(DIR*)> handle(::opendir(dir.c_str()), ::closedir);
  if (!handle) {
    if (errno == ENOENT) return std::vector<std::string>();
    return SystemError("open", dir, errno);
  }
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(handle.get());
    if (entry == nullptr) break;
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  if (errno != 0) return SystemError("read", dir, errno);
  return names;
}

}  // namespace pelko
