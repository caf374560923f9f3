#include <random>

#include "platform/spool_file.h"
#include "platform/win32_text.h"

namespace pelko {

Result<std::shared_ptr<FileStream>> NewSpoolFile() {
  wchar_t buf[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  return NewSpoolFileIn(Utf8(std::wstring(buf, n)));
}

// A file that the system deletes when its last handle closes, however the process ends; it is
// kept in memory as long as memory allows.
Result<std::shared_ptr<FileStream>> NewSpoolFileIn(const std::string& dir) {
  std::wstring wideDir = Wide(dir);
  if (!wideDir.empty() && wideDir.back() != L'\\' && wideDir.back() != L'/') wideDir += L'\\';
  thread_local std::mt19937_64 generator{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring path = wideDir + L".pelko-spool-" + std::to_wstring(generator()) + L".tmp";
    HANDLE h = CreateFileW(
        path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD code = GetLastError();
      if (code == ERROR_FILE_EXISTS) continue;
      return Win32Error("open", dir, code);
    }
    int fd = DescriptorOf(h);
    if (fd < 0) return Win32Error("open", dir, ERROR_TOO_MANY_OPEN_FILES);
    return std::make_shared<FileStream>(FileHandle::FromNative(fd), Utf8(wideDir) + "(spool)");
  }
  return Win32Error("open", dir, ERROR_FILE_EXISTS);
}

}  // namespace pelko
