/*
 * Keeps echo off on standard input for as long as the console object lives or until Restore is
 * called. Open reads the terminal's mode, sets a changed copy and hands the original to the
 * object, whose destructor puts it back through Restore.
 */
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "base/streams.h"
#include "platform/console.h"

namespace pelko {

namespace {

class PosixSecretConsole : public SecretConsole {
 public:
  explicit PosixSecretConsole(const termios& saved) : saved_(saved) {}
  ~PosixSecretConsole() override { Restore(); }

  // The terminal's bytes as they come: UTF-8 where the terminal is.
  Result<size_t> Read(char* buf, size_t n) override {
    ssize_t got;
    do {
      // A signal can end the call with EINTR before any byte arrives; that is not a failure, so
      // the read is repeated. A result of 0 is passed on as the end of input.
      got = ::read(STDIN_FILENO, buf, n);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return SystemError("read", "/dev/stdin", errno);
    return static_cast<size_t>(got);
  }

  void Restore() override {
    // The exchange lets only the first caller through, even with two threads, so a later call,
    // such as the destructor's, does not overwrite a mode set in the meantime.
    if (restored_.exchange(true)) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }

 private:
  const termios saved_;
  std::atomic<bool> restored_{false};
};

}  // namespace

bool ConsoleUsesEastAsianCodePage() { return false; }

Result<std::shared_ptr<SecretConsole>> SecretConsole::Open() {
  termios mode;
  if (tcgetattr(STDIN_FILENO, &mode) != 0) return Error::New(SystemReason(errno));
  termios quiet = mode;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // ICANON makes a read return at most one line; ISIG keeps Ctrl+C a signal instead of a typed
  // character.
  quiet.c_lflag |= ICANON | ISIG;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &quiet) != 0) return Error::New(SystemReason(errno));
  // Given the mode as it was found: if echo was already off before Open, Restore leaves it off.
  return std::shared_ptr<SecretConsole>(std::make_shared<PosixSecretConsole>(mode));
}

}  // namespace pelko
