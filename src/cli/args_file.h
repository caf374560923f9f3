#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace pelko::cli {

// The words of an "@file" argument: one word per line, lines beginning with "#" skipped, a
// trailing carriage return dropped. Empty lines are empty words. Fails with "failed to open
// arguments file" or "failed to read arguments from", the quoted path and the system's reason.
Result<std::vector<std::string>> ReadArgsFile(const std::string& path);

}  // namespace pelko::cli
