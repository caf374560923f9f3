#include "platform/terminal.h"
#include "platform/win32_text.h"

namespace pelko {

namespace {

// A Cygwin or MSYS terminal (mintty) connects programs through named pipes called
// "\msys-...-ptyN-to-master" or "\cygwin-...-ptyN-from-master": a terminal though no console.
bool IsMsysTerminalPipe(HANDLE h) {
  if (GetFileType(h) != FILE_TYPE_PIPE) return false;
  struct {
    FILE_NAME_INFO info;
    wchar_t rest[MAX_PATH];
  } name{};
  if (!GetFileInformationByHandleEx(h, FileNameInfo, &name, sizeof name)) return false;
  std::wstring_view text(name.info.FileName, name.info.FileNameLength / sizeof(wchar_t));
  const bool known = text.find(L"msys-") != std::wstring_view::npos ||
                     text.find(L"cygwin-") != std::wstring_view::npos;
  return known && text.find(L"-pty") != std::wstring_view::npos &&
         text.find(L"-master") != std::wstring_view::npos;
}

}  // namespace

bool IsTerminal(FileHandle file) {
  HANDLE h = HandleOf(file);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return false;
  // GetConsoleMode, not the file type: NUL is a character device too.
  DWORD mode = 0;
  return GetConsoleMode(h, &mode) != 0 || IsMsysTerminalPipe(h);
}

std::optional<int> TerminalWidth(FileHandle file) {
  HANDLE h = HandleOf(file);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (h == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(h, &info)) return std::nullopt;
  int columns = info.srWindow.Right - info.srWindow.Left + 1;
  if (columns <= 0) return std::nullopt;
  return columns;
}

}  // namespace pelko
