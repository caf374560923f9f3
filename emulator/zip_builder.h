#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pelko::emulator {

// A valid ZIP archive holding `entries` (name, content) stored without compression, in order.
std::string BuildZip(const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace pelko::emulator
