#pragma once

#include <functional>
#include <string>

#include "base/context.h"
#include "base/result.h"

namespace pelko {

// Reads the login prompts' answers from standard input. Each read runs on a thread of its own so
// that an interrupt can end the wait: the caller gets the cancellation error at once and the
// reading thread is abandoned, blocked on the console.
class ConsoleSecretReader {
 public:
  // One line of standard input, surrounding white space removed. The end of input is not an
  // error (the text read so far comes back); a line over 64 KiB is.
  Result<std::string> ReadLine(const Context& ctx);
  // One line from the console with echo off; carriage returns dropped. Fails when standard input
  // is not a console, or on end of input before any byte. The console's mode is restored on
  // every way out, also when the wait is ended by an interrupt.
  Result<std::string> ReadSecret(const Context& ctx);

  // Runs `read` on a new thread; returns its error, or the cancellation error as soon as `ctx`
  // is cancelled.
  static Error runWithCtx(const Context& ctx, std::function<Error()> read);
};

}  // namespace pelko
