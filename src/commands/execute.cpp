/*
 * Frames an operation with a progress line and turns a final error into a message and an exit
 * status.
 */
#include "commands/execute.h"

#include <cstdlib>

#include "base/context.h"

namespace pelko {

Error ExecuteWithMessage(std::string message, const std::function<Error()>& operation,
                         std::ostream& err) {
  if (message.empty() || message.back() != ' ') message += ' ';
  err << message << std::flush;
  Error result = operation();
  err << (result ? "[FAILED]" : "[OK]") << '\n' << std::flush;
  return result;
}

int ReportError(const Error& err, std::ostream& out) {
  // Looks at the root cause, so a cancellation wrapped as "extraction failed" still ends quietly.
  if (!err || err.RootCause().SameAs(ErrCanceled())) return 0;
  std::string line = "Error: " + err.Text();
  // The prefix keeps `line` non-empty, so back() is defined even for an error without text.
  if (line.back() != '.') line += '.';
  out << line << '\n' << std::flush;
  return 1;
}

void exitOnErr(const Error& err) {
  if (int status = ReportError(err, std::cerr); status != 0) std::exit(status);
}

}  // namespace pelko
