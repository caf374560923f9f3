#include <signal.h>

#include <cerrno>

#include "platform/interrupt.h"

namespace pelko {

namespace {

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

void BlockInterrupts() {
  sigset_t set = StopSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

void handleInterrupt(const std::function<void(StopSignal)>& cancel) {
  sigset_t set = StopSet();
  int signal = 0;
  while (sigwait(&set, &signal) != 0) {
  }
  switch (signal) {
    case SIGTERM:
      cancel(StopSignal::kTerminate);
      break;
    case SIGHUP:
      cancel(StopSignal::kHangUp);
      break;
    default:
      cancel(StopSignal::kInterrupt);
      break;
  }
}

int ExitStatusAfter(StopSignal signal) {
  switch (signal) {
    case StopSignal::kTerminate:
      return 128 + SIGTERM;
    case StopSignal::kHangUp:
      return 128 + SIGHUP;
    case StopSignal::kInterrupt:
      break;
  }
  return 0;
}

}  // namespace pelko
