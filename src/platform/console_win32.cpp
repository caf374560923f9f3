#include <algorithm>
#include <atomic>
#include <string>

#include "base/streams.h"
#include "platform/console.h"
#include "platform/win32_text.h"

namespace pelko {

namespace {

// Ctrl+Z, which a Windows console user types (then Enter) to end the input.
constexpr wchar_t kEndOfInput = 0x1a;

class Win32SecretConsole : public SecretConsole {
 public:
  Win32SecretConsole(HANDLE h, DWORD saved) : h_(h), saved_(saved) {}
  ~Win32SecretConsole() override { Restore(); }

  Result<size_t> Read(char* buf, size_t n) override {
    if (pending_.empty()) {
      auto line = readLine();
      if (!line.ok()) return line.error();
      if (*line == 0) return size_t{0};
    }
    size_t k = std::min(n, pending_.size());
    std::copy_n(pending_.data(), k, buf);
    pending_.erase(0, k);
    return k;
  }

  void Restore() override {
    if (restored_.exchange(true)) return;
    SetConsoleMode(h_, saved_);
  }

 private:
  // Fills pending_ with the next piece of the line as UTF-8; 0 at the end of input. In line
  // mode the console hands out at most the rest of the current line, so nothing beyond it is
  // taken. A surrogate pair split by the buffer's end is completed before converting.
  Result<size_t> readLine() {
    for (;;) {
      wchar_t wide[256];
      DWORD got = 0;
      if (!ReadConsoleW(h_, wide, 255, &got, nullptr)) {
        DWORD code = GetLastError();
        // Ctrl+C ends a pending read this way; the interrupt itself stops the login.
        if (code == ERROR_OPERATION_ABORTED) continue;
        return Win32Error("read", "CONIN$", code);
      }
      // Also what an interrupted read gives on some consoles: read on, as above.
      if (got == 0) continue;
      if (wide[0] == kEndOfInput) return size_t{0};
      if (IS_HIGH_SURROGATE(wide[got - 1])) {
        DWORD more = 0;
        if (ReadConsoleW(h_, wide + got, 1, &more, nullptr)) got += more;
      }
      pending_ = Utf8(std::wstring_view(wide, got));
      return pending_.size();
    }
  }

  HANDLE h_;
  DWORD saved_;
  std::string pending_;
  std::atomic<bool> restored_{false};
};

}  // namespace

bool ConsoleUsesEastAsianCodePage() {
  switch (GetConsoleOutputCP()) {  // 0 without a console
    case 932:                      // Japanese (Shift JIS)
    case 936:                      // Simplified Chinese (GBK)
    case 949:                      // Korean
    case 950:                      // Traditional Chinese (Big5)
    case 51932:                    // Japanese (EUC)
      return true;
    default:
      return false;
  }
}

Result<std::shared_ptr<SecretConsole>> SecretConsole::Open() {
  HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (h == INVALID_HANDLE_VALUE || h == nullptr || !GetConsoleMode(h, &mode)) {
    return Error::New(SystemReason(ErrnoOf(GetLastError())));
  }
  // Line input and processed input stay on, so Enter ends the line and Ctrl+C still interrupts.
  DWORD quiet =
      (mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT;
  if (!SetConsoleMode(h, quiet)) return Error::New(SystemReason(ErrnoOf(GetLastError())));
  return std::shared_ptr<SecretConsole>(std::make_shared<Win32SecretConsole>(h, mode));
}

}  // namespace pelko
