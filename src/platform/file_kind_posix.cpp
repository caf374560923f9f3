/*
 * Tells what a path names, where its links end and whether a directory admits new files, using
 * stat, lstat, readlink and access. Nothing is kept between calls, so an answer holds only for the
 * moment it was taken.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "base/streams.h"
#include "platform/file_kind.h"

namespace pelko {

FileKind FileKindOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? FileKind::kMissing : FileKind::kOther;
  }
  if (S_ISREG(st.st_mode)) return FileKind::kRegular;
  if (S_ISDIR(st.st_mode)) return FileKind::kDirectory;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return FileKind::kDevice;
  if (S_ISFIFO(st.st_mode)) return FileKind::kFifo;
  if (S_ISSOCK(st.st_mode)) return FileKind::kSocket;
  return FileKind::kOther;
}

Result<std::string> FollowSymlinks(const std::string& path) {
  // The kernel's own limit on links followed in one lookup.
  constexpr int kMaxLinks = 40;
  std::string current = path;
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0) {
      // A missing target ends the chain without an error, so a dangling link yields the path where
      // its file would be created.
      if (errno == ENOENT) return current;
      return SystemError("lstat", current, errno);
    }
    if (!S_ISLNK(st.st_mode)) return current;
    // st_size is the length of the target, but some links, such as those in /proc, report 0.
    std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    if (n < 0) return SystemError("readlink", current, errno);
    // readlink writes no terminating null, so the length must come from n.
    std::filesystem::path next(std::string(target.data(), static_cast<size_t>(n)));
    // For example, "sub/first" pointing to "target" becomes "sub/target".
    if (next.is_relative()) next = std::filesystem::path(current).parent_path() / next;
    current = next.string();
  }
  return SystemError("readlink", path, ELOOP);
}

Error CheckCanCreateIn(const std::string& dir) {
  const std::string at = dir.empty() ? "." : dir;
  if (::access(at.c_str(), W_OK | X_OK) != 0) return SystemError("access", at, errno);
  return Error();
}

}  // namespace pelko
