// The main of every test exe on Windows. A crash ends the process with kCrashStatus: under wine
// an unhandled exception's exit status was 0 now and then, which would count as a pass.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>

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
  const int status = RUN_ALL_TESTS();
  // Out without the runtime's exit handlers and DLL detaching: under wine a test process that
  // had finished now and then hung in them. Everything it reports is written by now.
  std::fflush(stdout);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  return status;
}
