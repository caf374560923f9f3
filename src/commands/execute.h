#pragma once

#include <functional>
#include <iostream>
#include <string>

#include "base/error.h"

namespace pelko {

// Frames `operation` with a progress line on `err`: the message (a blank added unless it ends
// with one), then "[OK]" or "[FAILED]" and a line feed. Returns the operation's error unchanged.
Error ExecuteWithMessage(std::string message, const std::function<Error()>& operation,
                         std::ostream& err = std::cerr);

// Writes what the error exit prints for `err` on `out` and returns the exit status it means:
// 0 and nothing for no error or one whose root cause is the cancellation; otherwise 1 after
// "Error: " and the text, with a full stop added unless the text ends with one.
int ReportError(const Error& err, std::ostream& out);

// The error exit: returns when `err` is empty or a cancellation; otherwise reports it on
// standard error and ends the process with status 1 (std::exit, which closes no file of ours:
// main closes the traffic log before it calls this).
void exitOnErr(const Error& err);

}  // namespace pelko
