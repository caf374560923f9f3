#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/directory.h"
#include "platform/locked_file.h"
#include "platform/pending_file.h"

namespace pelko {

namespace {

std::string tempPathFor(const std::string& finalPath) {
  std::filesystem::path p(finalPath);
  std::string name = NewPendingFileName(p.filename().string());
  return (p.parent_path() / name).string();
}

}  // namespace

PendingFile::PendingFile(int fd, std::string finalPath, std::string tempPath)
    : FileStream(FileHandle::FromNative(fd), std::move(finalPath)),
      tempPath_(std::move(tempPath)) {}

Result<std::unique_ptr<PendingFile>> PendingFile::Create(const std::string& finalPath) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = tempPathFor(finalPath);
    // O_EXCL turns a name collision into EEXIST, which only costs another attempt with a new
    // random part.
    int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return SystemError("open", finalPath, errno);
    std::unique_ptr<PendingFile> file(new PendingFile(fd, finalPath, temp));
    int rc;
    do {
      rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return SystemError("open", finalPath, errno);
    // A cleaner that opened the name before the lock was taken may have removed it: start over
    // under a new name rather than write a file that can no longer be renamed.
    struct stat st {};
    if (::fstat(fd, &st) != 0) return SystemError("open", finalPath, errno);
    if (st.st_nlink == 0) {
      // `continue` destroys `file`; with the path cleared, its destructor cannot unlink a name
      // that another file may have taken since.
      file->tempPath_.clear();
      continue;
    }
    return file;
  }
  return SystemError("open", finalPath, EEXIST);
}

// Removed while still locked; the descriptor (and with it the lock) goes with the FileStream.
PendingFile::~PendingFile() {
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
}

Error PendingFile::Commit() {
  if (fd() < 0 || tempPath_.empty()) return SystemError("close", finalPath(), EBADF);
  // Renamed while still open and locked, so that no cleaner can take it in between; the
  // destructor then has nothing left to remove.
  if (::rename(tempPath_.c_str(), finalPath().c_str()) != 0) {
    return SystemError("rename", finalPath(), errno);
  }
  tempPath_.clear();
  return Close();
}

int RemoveAbandonedPendingFiles(const std::string& dir) {
  auto names = ListDirectory(dir.empty() ? "." : dir);
  if (!names.ok()) return 0;
  int removed = 0;
  for (const std::string& name : *names) {
    if (!IsPendingFileName(name)) continue;
    auto leftover = LockedFile::TryLock((std::filesystem::path(dir) / name).string());
    // An Error tests true when it holds a failure, so `!` counts successful removals. The lock
    // lasts until `leftover` leaves scope.
    if (leftover.ok() && !leftover->Remove()) ++removed;
  }
  return removed;
}

}  // namespace pelko
