#include <io.h>

#include <cerrno>
#include <utility>

#include "base/streams.h"
#include "platform/file_identity.h"
#include "platform/locked_file.h"
#include "platform/win32_text.h"

namespace pelko {

namespace {

// The lock covers one byte far past any content, so that reading the file (a lock on Windows
// is mandatory for the bytes it covers) stays possible for everyone.
constexpr DWORD kLockOffsetHigh = 0x40000000;

HANDLE Open(const std::string& path, DWORD disposition) {
  return CreateFileW(Wide(path).c_str(), GENERIC_READ | FILE_APPEND_DATA | DELETE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool Lock(HANDLE h) {
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

}  // namespace

Result<LockedFile> LockedFile::CreateNew(const std::string& path) {
  HANDLE h = Open(path, CREATE_NEW);
  if (h == INVALID_HANDLE_VALUE) return Win32Error("open", path, GetLastError());
  if (!Lock(h)) {
    DWORD code = GetLastError();
    CloseHandle(h);
    return Win32Error("lock", path, code);
  }
  int fd = DescriptorOf(h);
  if (fd < 0) return SystemError("open", path, EMFILE);
  return LockedFile(fd, path);
}

Result<LockedFile> LockedFile::TryLock(const std::string& path) {
  HANDLE h = Open(path, OPEN_EXISTING);
  if (h == INVALID_HANDLE_VALUE) return Win32Error("open", path, GetLastError());
  int fd = DescriptorOf(h);
  if (fd < 0) return SystemError("open", path, EMFILE);
  LockedFile file(fd, path);
  if (!Lock(h)) return Win32Error("lock", path, GetLastError());
  // The owner removes its file while holding the lock and then releases it; whoever opened the
  // name before the removal gets the lock on a file that no longer has that name.
  BY_HANDLE_FILE_INFORMATION opened{};
  if (!GetFileInformationByHandle(h, &opened)) return Win32Error("stat", path, GetLastError());
  auto named = FileIdentity(path);
  const FileId mine{opened.dwVolumeSerialNumber,
                    (uint64_t{opened.nFileIndexHigh} << 32) | opened.nFileIndexLow};
  if (!named || *named != mine) return SystemError("lock", path, ENOENT);
  return file;
}

LockedFile::LockedFile(LockedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) _close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

LockedFile::~LockedFile() {
  if (fd_ >= 0) _close(fd_);
}

Error LockedFile::Append(std::string_view bytes) {
  HANDLE h = HandleOf(fd_);
  while (!bytes.empty()) {
    DWORD n = 0;
    if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr)) {
      return Win32Error("write", path_, GetLastError());
    }
    bytes.remove_prefix(n);
  }
  return Error();
}

Result<std::string> LockedFile::ReadAll() {
  HANDLE h = HandleOf(fd_);
  std::string content;
  char buf[16 * 1024];
  for (uint64_t at = 0;;) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD n = 0;
    if (!ReadFile(h, buf, sizeof buf, &n, &where)) {
      DWORD code = GetLastError();
      if (code == ERROR_HANDLE_EOF) return content;
      return Win32Error("read", path_, code);
    }
    if (n == 0) return content;
    content.append(buf, n);
    at += n;
  }
}

Error LockedFile::Remove() {
  // The name goes at once, as on POSIX, though the file stays open: a plain delete would leave
  // the name until the last handle closes, and a cleaner could still open it.
  // FileDispositionInfoEx with DELETE | POSIX_SEMANTICS (Windows 10 1709 on), which the mingw
  // headers do not name yet.
  constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
  DWORD posix = 0x1 | 0x2;
  if (SetFileInformationByHandle(HandleOf(fd_), kDispositionInfoEx, &posix, sizeof posix)) {
    return Error();
  }
  // Older systems: the name stays until the handle closes, but opening it fails meanwhile.
  if (!DeleteFileW(Wide(path_).c_str())) return Win32Error("remove", path_, GetLastError());
  return Error();
}

}  // namespace pelko
