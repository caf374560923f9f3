#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>

#include "base/streams.h"
#include "platform/directory.h"

namespace pelko {

namespace {
// Rounds of MakePrivateDirectories; only a parent taken away while it works starts another.
// Generous, since runs that end at the same moment can take the parents away again and again;
// the bound is for a parent that never appears (a symbolic link to nowhere).
constexpr int kMakeRounds = 1000;
}  // namespace

Result<std::vector<std::string>> MakePrivateDirectories(const std::string& path) {
  std::vector<std::string> made;
  for (int round = 1;; ++round) {
    // Each prefix ending before a separator, then the whole path; "/" and "" need no creating.
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
      std::string prefix = path.substr(0, end);
      if (!prefix.empty()) {
        if (::mkdir(prefix.c_str(), 0700) == 0) {
          if (std::find(made.begin(), made.end(), prefix) == made.end()) made.push_back(prefix);
        } else if (errno == ENOENT && round < kMakeRounds) {
          // Another run of the program removes the directories it made once it is done with
          // them: a parent found a moment ago may be gone, and is made again from the top.
          break;
        } else if (errno != EEXIST) {
          return {made, SystemError("mkdir", prefix, errno)};
        }
      }
      if (end == std::string::npos) return made;
    }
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
    // readdir returns null both at the end and on failure, and only errno tells them apart, so it
    // is cleared before each call.
    errno = 0;
    const dirent* entry = ::readdir(handle.get());
    if (entry == nullptr) break;
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  if (errno != 0) return SystemError("read", dir, errno);
  return names;
}

Result<std::string> MakeTemporaryDirectory(const std::string& prefix) {
  std::error_code err;
  std::filesystem::path dir = std::filesystem::temp_directory_path(err);
  if (err) return Error::New("no directory for temporary files: " + err.message());
  std::string pattern = (dir / (prefix + "XXXXXX")).string();
  // mkdtemp writes the random characters over the X's in place, so `pattern` then holds the final
  // name.
  if (::mkdtemp(pattern.data()) == nullptr) return SystemError("mkdtemp", pattern, errno);
  return pattern;
}

bool DirectoryEntry::IsDirectory() const {
  if (type_ != DT_UNKNOWN) return type_ == DT_DIR;
  // Some file systems do not fill d_type; ask without following a link.
  struct stat st;
  // `name_` views a null-terminated d_name, which is why data() can serve as a C string. A failed
  // lookup counts as not a directory.
  return ::fstatat(dirFd_, name_.data(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Reads with getdents64 rather than readdir: no allocation and no extra fstat per directory, as
// opendir would make.
void ReadDirectory(const std::string& path, char* buffer, size_t size,
                   const std::function<void(const DirectoryEntry&)>& visit) {
  const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  for (;;) {
    const ssize_t got = ::getdents64(fd, buffer, size);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      // Advancing before the dot check lets `continue` move on too. Records vary in length: with
      // 56 bytes read and records of 24 and 32, `at` goes 0, 24, 56 and the loop ends.
      at += entry->d_reclen;
      std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      visit(DirectoryEntry(fd, entry->d_type, entry->d_name));
    }
  }
  ::close(fd);
}

}  // namespace pelko
