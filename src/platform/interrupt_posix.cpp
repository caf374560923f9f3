/*
 * Blocks SIGINT in the thread's mask and later takes it with sigwait; both functions build the
 * same set, since sigwait needs its signals blocked beforehand.
 */
#include <signal.h>

#include <cerrno>

#include "platform/interrupt.h"

namespace pelko {

namespace {

sigset_t InterruptSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

void BlockInterrupts() {
  sigset_t set = InterruptSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void handleInterrupt(const std::function<void()>& cancel) {
  sigset_t set = InterruptSet();
  int signal = 0;
  while (sigwait(&set, &signal) != 0) {
  }
  cancel();
}

}  // namespace pelko
