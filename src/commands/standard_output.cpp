#include "commands/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "base/streams.h"

namespace pelko {

Error FlushStandardOutput() {
  errno = 0;
  std::cout.flush();
  const bool streamFailed = !std::cout;
  if (std::fflush(stdout) == 0 && !streamFailed && !std::ferror(stdout)) return Error();
  // The stream keeps no reason of its own; the failed write left it in errno.
  return SystemError("write", "/dev/stdout", errno != 0 ? errno : EIO);
}

}  // namespace pelko
