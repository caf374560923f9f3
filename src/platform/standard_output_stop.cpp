/*
 * Turns a failed write to standard output into an error, running the registered callback when the
 * reader has gone.
 */
#include <cerrno>
#include <mutex>

#include "base/context.h"
#include "platform/file_stream.h"

namespace pelko {

namespace {

std::mutex stopMu;
std::function<void()> stopOnClosedOutput;

}  // namespace

void OnStandardOutputClosed(std::function<void()> stop) {
  std::lock_guard<std::mutex> lock(stopMu);
  stopOnClosedOutput = std::move(stop);
}

Error StandardOutputWriteError(int errnum) {
  if (errnum == EPIPE || (errnum == 0 && StandardOutputReaderGone())) {
    std::function<void()> stop;
    {
      std::lock_guard<std::mutex> lock(stopMu);
      // Copied so that the callback runs without the lock: one that called OnStandardOutputClosed
      // would otherwise deadlock on stopMu.
      stop = stopOnClosedOutput;
    }
    if (stop) {
      stop();
      return Error::Wrap(ErrCanceled(), "write /dev/stdout: " + SystemReason(EPIPE));
    }
    errnum = EPIPE;
  }
  return SystemError("write", "/dev/stdout", errnum != 0 ? errnum : EIO);
}

}  // namespace pelko
