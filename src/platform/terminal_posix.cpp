/*
 * Queries a descriptor with isatty and the TIOCGWINSZ ioctl, treating a width of 0 as unknown.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/terminal.h"

namespace pelko {

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

std::optional<int> TerminalWidth(int fd) {
  struct winsize ws {};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return std::nullopt;
  return static_cast<int>(ws.ws_col);
}

}  // namespace pelko
