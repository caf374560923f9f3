#include "commands/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "platform/file_stream.h"

namespace pelko {

Error FlushStandardOutput() {
  errno = 0;
  std::cout.flush();
  const bool streamFailed = !std::cout;
  if (std::fflush(stdout) == 0 && !streamFailed && !std::ferror(stdout)) return Error();
  // The stream keeps no reason of its own; a write that failed just now left it in errno, one
  // that failed earlier left nothing (0), which StandardOutputWriteError looks into.
  return StandardOutputWriteError(errno);
}

}  // namespace pelko
