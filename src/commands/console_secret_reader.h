#pragma once

#include <functional>
#include <string>

#include "base/context.h"
#include "base/result.h"

namespace pelko {

// Why the secret cannot be prompted for: without a terminal there is no way to switch echo off.
inline constexpr char kErrNotATerminal[] =
    "cannot read the client secret: standard input is not a terminal (use --client-secret-stdin)";

// Reads the login prompts' answers from standard input. Each read runs on a thread of its own so
// that an interrupt can end the wait: the caller gets the cancellation error at once and the
// reading thread is abandoned, blocked on the console.
class ConsoleSecretReader {
 public:
  // One line of standard input, surrounding white space removed. The end of input is not an
  // error (the text read so far comes back); a line over 64 KiB is.
  Result<std::string> ReadLine(const Context& ctx);
  // One line from the console with echo off; carriage returns dropped. Fails when standard input
  // is not a console (kErrNotATerminal), or on end of input before any byte. The console's mode
  // is restored on every way out, also when the wait is ended by an interrupt.
  Result<std::string> ReadSecret(const Context& ctx);
  // The same line taken from standard input as it is, without touching the terminal, for
  // scripts that pipe the secret in.
  Result<std::string> ReadSecretFromStdin(const Context& ctx);

  // Runs `read` on a new thread; returns its error, or the cancellation error as soon as `ctx`
  // is cancelled.
  static Error runWithCtx(const Context& ctx, std::function<Error()> read);
};

}  // namespace pelko
