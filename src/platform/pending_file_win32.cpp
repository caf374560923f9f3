#include <io.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/directory.h"
#include "platform/locked_file.h"
#include "platform/pending_file.h"
#include "platform/win32_text.h"

namespace pelko {

namespace {

// The byte the lock covers, as LockedFile takes it, so a cleaner's TryLock sees a live writer.
constexpr DWORD kLockOffsetHigh = 0x40000000;

std::string tempPathFor(const std::string& finalPath) {
  std::filesystem::path p(finalPath);
  std::string name = NewPendingFileName(p.filename().string());
  std::string dir = p.parent_path().string();
  return dir.empty() ? name : dir + "\\" + name;
}

}  // namespace

PendingFile::PendingFile(int fd, std::string finalPath, std::string tempPath)
    : FileStream(FileHandle::FromNative(fd), std::move(finalPath)),
      tempPath_(std::move(tempPath)) {}

Result<std::unique_ptr<PendingFile>> PendingFile::Create(const std::string& finalPath) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = tempPathFor(finalPath);
    // Shared for deleting, so it can be renamed while open.
    HANDLE h = CreateFileW(Wide(temp).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) continue;
    if (h == INVALID_HANDLE_VALUE) return Win32Error("open", finalPath, GetLastError());
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    // Nobody else can hold a lock on a file that did not exist a moment ago.
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
      DWORD code = GetLastError();
      CloseHandle(h);
      DeleteFileW(Wide(temp).c_str());
      return Win32Error("open", finalPath, code);
    }
    int fd = DescriptorOf(h);
    if (fd < 0) return SystemError("open", finalPath, EMFILE);
    return std::unique_ptr<PendingFile>(new PendingFile(fd, finalPath, temp));
  }
  return SystemError("open", finalPath, EEXIST);
}

// Deleted while still open and locked (it is open for sharing deletion), so that the name goes
// when the descriptor, and with it the lock, goes with the FileStream.
PendingFile::~PendingFile() {
  if (!tempPath_.empty()) DeleteFileW(Wide(tempPath_).c_str());
}

Error PendingFile::Commit() {
  if (fd() < 0 || tempPath_.empty()) return SystemError("close", finalPath(), EBADF);
  HANDLE h = HandleOf(fd());
  // Renamed while still open and locked, so that no cleaner can take it in between. Another
  // process holding the final name open for a moment (a scanner, a viewer's reload) makes the
  // replace fail with access denied or a sharing violation: tried again for about two seconds.
  std::wstring target = Wide(finalPath());
  std::vector<char> info(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(info.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::copy(target.begin(), target.end(), rename->FileName);
  for (int attempt = 0;; ++attempt) {
    if (SetFileInformationByHandle(h, FileRenameInfo, rename, static_cast<DWORD>(info.size()))) {
      break;
    }
    DWORD code = GetLastError();
    if (!IsTransientSharingError(code) || attempt == 40) {
      return Win32Error("rename", finalPath(), code);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  tempPath_.clear();
  // No longer temporary: it shows like any other file.
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic);
  return Close();
}

int RemoveAbandonedPendingFiles(const std::string& dir) {
  auto names = ListDirectory(dir.empty() ? "." : dir);
  if (!names.ok()) return 0;
  int removed = 0;
  for (const std::string& name : *names) {
    if (!IsPendingFileName(name)) continue;
    auto leftover = LockedFile::TryLock(dir.empty() ? name : dir + "\\" + name);
    if (leftover.ok() && !leftover->Remove()) ++removed;
  }
  return removed;
}

}  // namespace pelko
