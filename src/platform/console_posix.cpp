#include <termios.h>

#include <cerrno>

#include "base/streams.h"
#include "platform/console.h"

namespace pelko {

namespace {

class PosixConsoleMode : public ConsoleMode {
 public:
  PosixConsoleMode(int fd, const termios& saved) : fd_(fd), saved_(saved) {}
  ~PosixConsoleMode() override { Restore(); }
  void Restore() override {
    if (restored_) return;
    restored_ = true;
    tcsetattr(fd_, TCSANOW, &saved_);
  }

 private:
  int fd_;
  termios saved_;
  bool restored_ = false;
};

}  // namespace

Result<std::unique_ptr<ConsoleMode>> DisableEcho(FileHandle file) {
  const int fd = file.native();
  termios mode;
  if (tcgetattr(fd, &mode) != 0) return Error::New(SystemReason(errno));
  termios quiet = mode;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ICANON | ISIG;
  if (tcsetattr(fd, TCSANOW, &quiet) != 0) return Error::New(SystemReason(errno));
  return std::unique_ptr<ConsoleMode>(std::make_unique<PosixConsoleMode>(fd, mode));
}

}  // namespace pelko
