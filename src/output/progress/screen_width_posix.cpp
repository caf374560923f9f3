/*
 * Reads the column count from the terminal driver with the TIOCGWINSZ request.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "output/progress/screen_width.h"

namespace pelko {

int ScreenColumns(int fd) {
  struct winsize size {};
  if (fd < 0 || ::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace pelko
