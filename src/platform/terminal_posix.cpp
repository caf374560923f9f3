/*
 * Asks the kernel whether a descriptor is a terminal and how wide, a width of 0 counting as
 * unknown.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/terminal.h"

namespace pelko {

bool IsTerminal(FileHandle file) { return ::isatty(file.native()) == 1; }

std::optional<int> TerminalWidth(FileHandle file) {
  struct winsize ws {};
  if (::ioctl(file.native(), TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return std::nullopt;
  return static_cast<int>(ws.ws_col);
}

}  // namespace pelko
