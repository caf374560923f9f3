#include <cerrno>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/file_stream.h"
#include "platform/file_utils.h"
#include "platform/win32_text.h"

namespace pelko {

bool IsNotExist(const Error& err) { return err.As<NotExistError>() != nullptr; }

namespace {

bool IsMissing(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
         code == ERROR_INVALID_DRIVE || code == ERROR_BAD_NETPATH;
}

Error PathError(const std::string& op, const std::string& path, DWORD code) {
  Error system = Win32Error(op, path, code);
  if (!IsMissing(code)) return system;
  return Error::Typed(system.Text(), NotExistError{});
}

}  // namespace

Result<bool> DirectoryOrFileExists(const std::string& path) {
  if (GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  DWORD code = GetLastError();
  if (IsMissing(code)) return false;
  return Result<bool>(false, Win32Error("stat", path, code));
}

Error CreateDirectoryIfNotExists(const std::string& path, int) {
  auto exists = DirectoryOrFileExists(path);
  if (!exists.ok()) return exists.error();
  if (*exists) return Error();
  if (!CreateDirectoryW(Wide(path).c_str(), nullptr)) {
    return PathError("mkdir", path, GetLastError());
  }
  return Error();
}

Result<std::shared_ptr<FileStream>> OpenForWriting(const std::string& name) {
  if (name.empty() || name == "-") return StandardOutput();
  return CreateFile(name, 0666);
}

Result<std::string> ReadWholeFile(const std::string& path, size_t limit) {
  HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return PathError("open", path, GetLastError());
  int fd = DescriptorOf(h);
  if (fd < 0) return SystemError("open", path, EMFILE);
  FileStream file(FileHandle::FromNative(fd), path);
  std::string out;
  char buf[64 * 1024];
  for (;;) {
    auto n = file.Read(buf, sizeof buf);
    if (!n.ok()) return n.error();
    if (*n == 0) return out;
    if (*n > limit - out.size()) {
      return Error::New("read " + path + ": larger than " + std::to_string(limit) + " bytes");
    }
    out.append(buf, *n);
  }
}

// Renames `from` over `to`. Another process holding `to` open for a moment (a scanner, an
// indexer, an editor's reload) makes the replace fail with access denied or a sharing
// violation; it is tried again for about two seconds before the error counts.
DWORD MoveReplacing(const std::wstring& from, const std::wstring& to) {
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return ERROR_SUCCESS;
    }
    DWORD code = GetLastError();
    if (!IsTransientSharingError(code) || attempt == 40) return code;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

Error ReplaceFile(const std::string& path, const std::string& bytes, int) {
  std::filesystem::path p(path);
  std::string dir = p.parent_path().string();
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::string temp;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
    temp = (dir.empty() ? std::string(".") : dir) + "\\." + p.filename().string() + "." +
           std::to_string(generator() % 1000000);
    h = CreateFileW(Wide(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
      return PathError("open", temp, GetLastError());
    }
  }
  if (h == INVALID_HANDLE_VALUE) return Win32Error("open", temp, ERROR_FILE_EXISTS);
  const std::wstring wideTemp = Wide(temp);
  auto fail = [&](const std::string& op, DWORD code) {
    CloseHandle(h);
    DeleteFileW(wideTemp.c_str());
    return Win32Error(op, temp, code);
  };
  for (size_t done = 0; done < bytes.size();) {
    DWORD n = 0;
    if (!WriteFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n, nullptr)) {
      return fail("write", GetLastError());
    }
    done += n;
  }
  if (!FlushFileBuffers(h)) return fail("sync", GetLastError());
  if (!CloseHandle(h)) {
    DWORD code = GetLastError();
    DeleteFileW(wideTemp.c_str());
    return Win32Error("close", temp, code);
  }
  // The file is hidden only while it is temporary.
  SetFileAttributesW(wideTemp.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (DWORD code = MoveReplacing(wideTemp, Wide(path)); code != ERROR_SUCCESS) {
    DeleteFileW(wideTemp.c_str());
    return Win32Error("rename", path, code);
  }
  return Error();
}

int NewFileMode() { return 0666; }

}  // namespace pelko
