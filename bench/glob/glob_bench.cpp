// Prints the files each pattern matches, one per line, as `find` prints its finds, so the two
// can be timed doing the same work. Exit status 1 when a pattern fails.

#include <cstdio>
#include <string>
#include <vector>

#include "files/glob.h"

int main(int argc, char** argv) {
  std::vector<std::string> patterns(argv + 1, argv + argc);
  pelko::Result<std::vector<std::string>> files = pelko::GlobMany(patterns);
  if (!files.ok()) {
    std::fprintf(stderr, "glob_bench: %s\n", files.error().Text().c_str());
    return 1;
  }
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  for (const std::string& f : *files) {
    std::fwrite(f.data(), 1, f.size(), stdout);
    std::putc('\n', stdout);
  }
  return 0;
}
