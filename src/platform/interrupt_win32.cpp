#include "platform/interrupt.h"
#include "platform/win32_text.h"

namespace pelko {

namespace {

// Set by the console's handler thread, waited for by handleInterrupt: no work runs in the
// handler itself.
HANDLE InterruptEvent() {
  static HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

BOOL WINAPI OnConsoleControl(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
  SetEvent(InterruptEvent());
  // Handled: the process goes on and stops through the cancellation alone.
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

}  // namespace pelko
