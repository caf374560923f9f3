#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>

#include "base/context.h"
#include "platform/file_stream.h"
#include "platform/win32_text.h"

namespace pelko {

namespace {

// A console shows UTF-16; the program's text is UTF-8 whatever the console's code page.
Result<size_t> WriteText(HANDLE h, std::string_view bytes, const std::string& path) {
  std::wstring wide = Wide(bytes);
  size_t done = 0;
  while (done < wide.size()) {
    DWORD n = 0;
    if (!WriteConsoleW(h, wide.data() + done, static_cast<DWORD>(wide.size() - done), &n,
                       nullptr)) {
      return Result<size_t>(0, Win32Error("write", path, GetLastError()));
    }
    done += n;
  }
  return bytes.size();
}

// The progress bar erases a line it drew with "ESC [0A ESC [2K CR" (up, erase, column one); on a
// console that is done with the console's own calls: up one line, filled with blanks.
constexpr std::string_view kEraseLine = "\x1b[0A\x1b[2K\r";

void EraseLineAbove(HANDLE h) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(h, &info)) return;
  COORD line{0, static_cast<SHORT>(info.dwCursorPosition.Y > 0 ? info.dwCursorPosition.Y - 1 : 0)};
  DWORD filled = 0;
  FillConsoleOutputCharacterW(h, L' ', static_cast<DWORD>(info.dwSize.X), line, &filled);
  SetConsoleCursorPosition(h, line);
}

Result<size_t> WriteToConsole(HANDLE h, std::string_view bytes, const std::string& path) {
  for (std::string_view rest = bytes; !rest.empty();) {
    size_t erase = rest.find(kEraseLine);
    auto written = WriteText(h, rest.substr(0, erase), path);
    if (!written.ok()) return written;
    if (erase == std::string_view::npos) break;
    EraseLineAbove(h);
    rest.remove_prefix(erase + kEraseLine.size());
  }
  return bytes.size();
}

const bool kBinaryStandardStreams = [] {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return true;
}();

// What a write to a pipe whose reader has gone fails with.
bool IsReaderGone(DWORD code) { return code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE; }

}  // namespace

// A write of nothing to a pipe whose reader has gone fails as a real one would; a full or broken
// file does not answer so.
bool StandardOutputReaderGone() {
  HANDLE h = HandleOf(FileHandle::StandardOutput());
  if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_PIPE) return false;
  DWORD n = 0;
  return !WriteFile(h, "", 0, &n, nullptr) && IsReaderGone(GetLastError());
}

FileStream::~FileStream() {
  if (owned_ && fd_ >= 0) _close(fd_);
}

Result<size_t> FileStream::Read(char* buf, size_t n) {
  HANDLE h = fd_ < 0 ? INVALID_HANDLE_VALUE : HandleOf(fd_);
  if (h == INVALID_HANDLE_VALUE) return SystemError("read", path_, EBADF);
  DWORD got = 0;
  DWORD want = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
  if (!ReadFile(h, buf, want, &got, nullptr)) {
    DWORD code = GetLastError();
    // The writer of a pipe closed its end: the end of the input.
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return size_t{0};
    // Reading a directory's handle.
    if (code == ERROR_INVALID_FUNCTION || code == ERROR_ACCESS_DENIED) {
      FILE_BASIC_INFO info{};
      if (GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info) &&
          (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return SystemError("read", path_, EISDIR);
      }
    }
    return Win32Error("read", path_, code);
  }
  return static_cast<size_t>(got);
}

Result<size_t> FileStream::Write(std::string_view bytes) {
  HANDLE h = fd_ < 0 ? INVALID_HANDLE_VALUE : HandleOf(fd_);
  if (h == INVALID_HANDLE_VALUE) return Result<size_t>(0, SystemError("write", path_, EBADF));
  DWORD mode = 0;
  if (GetConsoleMode(h, &mode)) {
    // Each write holds whole lines or whole texts, so it converts on its own.
    return WriteToConsole(h, bytes, path_);
  }
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD chunk =
        bytes.size() - done > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size() - done);
    DWORD n = 0;
    if (!WriteFile(h, bytes.data() + done, chunk, &n, nullptr)) {
      const DWORD code = GetLastError();
      if (FileHandle::FromNative(fd_) == FileHandle::StandardOutput() && !owned_ &&
          IsReaderGone(code)) {
        return Result<size_t>(done, StandardOutputWriteError(EPIPE));
      }
      return Result<size_t>(done, Win32Error("write", path_, code));
    }
    done += n;
  }
  return done;
}

Error FileStream::Close() {
  if (fd_ < 0) return SystemError("close", path_, EBADF);
  int fd = fd_;
  fd_ = -1;
  if (!owned_) return Error();
  if (_close(fd) != 0) return SystemError("close", path_, errno);
  return Error();
}

Error FileStream::Rewind() {
  HANDLE h = fd_ < 0 ? INVALID_HANDLE_VALUE : HandleOf(fd_);
  if (h == INVALID_HANDLE_VALUE) return SystemError("seek", path_, EBADF);
  if (GetFileType(h) != FILE_TYPE_DISK) return SystemError("seek", path_, ESPIPE);
  LARGE_INTEGER zero{};
  if (!SetFilePointerEx(h, zero, nullptr, FILE_BEGIN)) {
    return Win32Error("seek", path_, GetLastError());
  }
  return Error();
}

int64_t FileStream::Size() const {
  HANDLE h = fd_ < 0 ? INVALID_HANDLE_VALUE : HandleOf(fd_);
  LARGE_INTEGER size{};
  if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &size)) {
    return -1;
  }
  return size.QuadPart;
}

Result<std::shared_ptr<FileStream>> OpenForReading(const std::string& path) {
  // Others may go on reading, writing, renaming or deleting the file while it is read, as on
  // POSIX systems.
  HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    // A directory opens only with backup semantics; as on POSIX it opens, and reading it fails
    // with "is a directory".
    DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      h = CreateFileW(Wide(path).c_str(), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    }
    if (h == INVALID_HANDLE_VALUE) SetLastError(ERROR_ACCESS_DENIED);
  }
  if (h == INVALID_HANDLE_VALUE) return Win32Error("open", path, GetLastError());
  int fd = DescriptorOf(h);
  if (fd < 0) return SystemError("open", path, EMFILE);
  return std::make_shared<FileStream>(FileHandle::FromNative(fd), path);
}

Result<std::shared_ptr<FileStream>> CreateFile(const std::string& path, int) {
  HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Win32Error("open", path, GetLastError());
  int fd = DescriptorOf(h);
  if (fd < 0) return SystemError("open", path, EMFILE);
  return std::make_shared<FileStream>(FileHandle::FromNative(fd), path);
}

std::shared_ptr<FileStream> StandardOutput() {
  return std::make_shared<FileStream>(FileHandle::StandardOutput(), "/dev/stdout", false);
}

std::shared_ptr<FileStream> StandardError() {
  return std::make_shared<FileStream>(FileHandle::StandardError(), "/dev/stderr", false);
}

}  // namespace pelko
