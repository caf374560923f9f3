#include "base/streams.h"
#include "platform/console.h"
#include "platform/win32_text.h"

namespace pelko {

namespace {

class Win32ConsoleMode : public ConsoleMode {
 public:
  Win32ConsoleMode(HANDLE h, DWORD saved) : h_(h), saved_(saved) {}
  ~Win32ConsoleMode() override { Restore(); }
  void Restore() override {
    if (restored_) return;
    restored_ = true;
    SetConsoleMode(h_, saved_);
  }

 private:
  HANDLE h_;
  DWORD saved_;
  bool restored_ = false;
};

}  // namespace

Result<std::unique_ptr<ConsoleMode>> DisableEcho(FileHandle file) {
  HANDLE h = HandleOf(file);
  DWORD mode = 0;
  if (h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) {
    return Error::New(SystemReason(ErrnoOf(GetLastError())));
  }
  // Line input and processed input stay on, so Enter ends the line and Ctrl+C still interrupts.
  DWORD quiet =
      (mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT;
  if (!SetConsoleMode(h, quiet)) return Error::New(SystemReason(ErrnoOf(GetLastError())));
  return std::unique_ptr<ConsoleMode>(std::make_unique<Win32ConsoleMode>(h, mode));
}

}  // namespace pelko
