#include <random>

#include "platform/spool_file.h"
#include "platform/win32_text.h"

namespace pelko {

// A file in the user's temporary directory that the system deletes when its last handle
// closes, however the process ends; it is kept in memory as long as memory allows.
Result<std::shared_ptr<FileStream>> NewSpoolFile() {
  wchar_t buf[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  std::wstring dir(buf, n);
  thread_local std::mt19937_64 generator{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring path = dir + L".pelko-spool-" + std::to_wstring(generator()) + L".tmp";
    HANDLE h = CreateFileW(
        path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD code = GetLastError();
      if (code == ERROR_FILE_EXISTS) continue;
      return Win32Error("open", Utf8(dir), code);
    }
    int fd = DescriptorOf(h);
    if (fd < 0) return Win32Error("open", Utf8(dir), ERROR_TOO_MANY_OPEN_FILES);
    return std::make_shared<FileStream>(fd, Utf8(dir) + "(spool)");
  }
  return Win32Error("open", Utf8(dir), ERROR_FILE_EXISTS);
}

}  // namespace pelko
