/*
 * Translates between the program's conventions and those of Windows: UTF-8 and UTF-16 text, errno
 * values and system error codes, C runtime descriptors and handles. Both text conversions call the
 * system twice, first for the length and then for the content.
 */
#include "platform/win32_text.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "base/streams.h"

namespace pelko {

std::wstring Wide(std::string_view utf8) {
  // The system call rejects a source length of 0, so empty text is answered here.
  if (utf8.empty()) return std::wstring();
  // The length is explicit, so n counts no terminating null: the two UTF-8 bytes of U+00E9 give n
  // = 1.
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

int ErrnoOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_NEGATIVE_SEEK:
    case ERROR_SEEK_ON_DEVICE:
      return ESPIPE;
    default:
      // Codes not listed above lose their detail and read as a plain I/O error.
      return EIO;
  }
}

Error Win32Error(const std::string& op, const std::string& path, DWORD code) {
  return SystemError(op, path, ErrnoOf(code));
}

HANDLE HandleOf(int fd) {
  intptr_t h = _get_osfhandle(fd);
  return h == -1 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(h);
}

int DescriptorOf(HANDLE h) {
  // Binary mode keeps the runtime from translating line ends. After success the handle must be
  // closed through the descriptor only.
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
  if (fd < 0) CloseHandle(h);
  return fd;
}

// Takes the raw code because ErrnoOf turns both of these, and ERROR_LOCK_VIOLATION too, into
// EACCES.
bool IsTransientSharingError(DWORD code) {
  return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION;
}

}  // namespace pelko
