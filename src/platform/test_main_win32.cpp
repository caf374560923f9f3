// The main of every test exe on Windows. A crash ends the process with kCrashStatus: under wine
// an unhandled exception's exit status was 0 now and then, which would count as a pass.

#include <gtest/gtest.h>
#include <windows.h>

namespace {

constexpr UINT kCrashStatus = 70;

LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  TerminateProcess(GetCurrentProcess(), kCrashStatus);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int main(int argc, char** argv) {
  SetUnhandledExceptionFilter(OnCrash);
  // No dialog boxes for failures: a test that fails says so on its output.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
