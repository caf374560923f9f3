#pragma once

#include "base/error.h"

namespace pelko {

// Pushes out what the commands wrote through std::cout and stdout. A full disk or a broken
// device shows only here, when the buffered text reaches the file, so a command is not done
// until this succeeds. The error reads "write /dev/stdout: REASON". A reader that went away
// (a closed pipe) stops the process instead, and the error is then the cancellation, which ends
// it quietly (StandardOutputWriteError).
Error FlushStandardOutput();

}  // namespace pelko
