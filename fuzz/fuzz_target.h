#pragma once

// The one entry point every fuzz target defines. libFuzzer calls it in the fuzzing build;
// replay_main.cpp calls it once per kept input in the test build. It must not keep state that
// changes what a later input does, and returns 0 (libFuzzer reserves other values).

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Stops the run with a report when a property every input must keep is broken: a crash that
// libFuzzer and the replay tests both see, with the failed check's text on standard error.
#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::pelko::fuzz::CheckFailed(#condition, __FILE__, __LINE__))

namespace pelko::fuzz {
[[noreturn]] void CheckFailed(const char* condition, const char* file, int line);
}  // namespace pelko::fuzz
