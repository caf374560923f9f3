#include <atomic>

#include "platform/interrupt.h"
#include "platform/win32_text.h"

namespace pelko {

namespace {

std::atomic<int> stopExitStatus{0};
std::atomic<bool> stopped{false};

// Set by the console's handler thread, waited for by handleInterrupt: no work runs in the
// handler itself.
HANDLE InterruptEvent() {
  static HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

// The exit status each console event asks for, as its POSIX counterpart does: Ctrl+C and
// Ctrl+Break are the user's own interrupt (0); the console window closing is the terminal going
// away (SIGHUP, 129); logoff and shutdown are the system ending the process (SIGTERM, 143).
// -1 for events that are not a stop.
int ExitStatusFor(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return 0;
    case CTRL_CLOSE_EVENT:
      return 128 + 1;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      return 128 + 15;
    default:
      return -1;
  }
}

BOOL WINAPI OnConsoleControl(DWORD type) {
  const int status = ExitStatusFor(type);
  if (status < 0) return FALSE;
  // Only the first stop counts, as only the first signal does on POSIX systems.
  if (!stopped.exchange(true)) {
    stopExitStatus = status;
    SetEvent(InterruptEvent());
  }
  if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) {
    // Handled: the process goes on and stops through the cancellation alone.
    return TRUE;
  }
  // The system ends the process as soon as this handler returns from the other events: it waits
  // here so that the cancelled run can clean up and exit first (within the system's grace).
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void BlockInterrupts() {
  InterruptEvent();
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void handleInterrupt(const std::function<void()>& cancel) {
  WaitForSingleObject(InterruptEvent(), INFINITE);
  cancel();
}

int StopExitStatus() { return stopExitStatus; }

}  // namespace pelko
