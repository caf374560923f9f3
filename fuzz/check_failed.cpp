/*
 * Ends the process through abort, so no caller continues past a failed check.
 */
#include <cstdio>
#include <cstdlib>

#include "fuzz_target.h"

namespace pelko::fuzz {

void CheckFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, condition);
  std::abort();
}

}  // namespace pelko::fuzz
