#pragma once

#include <functional>

namespace pelko {

// User interrupts (Ctrl+C) are taken from the signal machinery and turned into cancellation,
// so no work ever runs in a signal handler. Platform code: interrupt_posix.cpp here.

// Blocks the interrupt signal in the calling thread and in every thread it starts afterwards.
// main calls it first, before any thread exists, so only handleInterrupt ever receives it.
void BlockInterrupts();

// Runs on its own thread: waits for the first interrupt, calls `cancel` once and returns.
// The signal stays blocked, so later interrupts stay pending and do not end the process.
void handleInterrupt(const std::function<void()>& cancel);

}  // namespace pelko
