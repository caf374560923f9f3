#pragma once

#include <functional>

namespace pelko {

// The signals that ask the process to stop (Ctrl+C; SIGTERM from timeout, systemd or a CI
// runner; SIGHUP when the terminal goes away) are taken from the signal machinery and turned
// into cancellation, so no work ever runs in a signal handler and every way to stop cleans up
// alike. Platform code: interrupt_posix.cpp here.

// Blocks the stop signals in the calling thread and in every thread it starts afterwards, and
// ignores SIGPIPE, so that a write to a pipe whose reader has gone fails with EPIPE rather than
// ending the process (file_stream.h). main calls it first, before any thread exists, so only
// handleInterrupt ever receives the stop signals.
void BlockInterrupts();

// Runs on its own thread: waits for the first stop signal, records the exit status it asks for
// (StopExitStatus), then calls `cancel` once and returns. The signals stay blocked, so later
// ones stay pending and do not end the process.
void handleInterrupt(const std::function<void()>& cancel);

// The exit status of a run that a stop signal ended: 0 before any came and after Ctrl+C, which
// ends a run as the user asked; 128 plus the signal's number after SIGTERM (143) and SIGHUP
// (129), so that a supervisor sees that the run did not finish. Recorded before the cancel, so
// whoever sees the cancellation sees the status too. Thread-safe.
int StopExitStatus();

}  // namespace pelko
