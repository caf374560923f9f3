/*
 * Keeps the stop signals blocked so that they stay pending until sigwait in handleInterrupt takes
 * one. The status reaches StopExitStatus on other threads through one atomic.
 */
#include <signal.h>

#include <atomic>
#include <cerrno>

#include "platform/interrupt.h"

namespace pelko {

namespace {

std::atomic<int> stopExitStatus{0};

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

void handleInterrupt(const std::function<void()>& cancel) {
  sigset_t set = StopSet();
  int signal = 0;
  // sigwait returns an error number, zero on success, so a failed wait is tried again.
  while (sigwait(&set, &signal) != 0) {
  }
  stopExitStatus = signal == SIGINT ? 0 : 128 + signal;
  cancel();
}

int StopExitStatus() { return stopExitStatus; }

}  // namespace pelko
