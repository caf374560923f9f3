#pragma once

// Small file helpers every end-to-end test needs to look at what pelko wrote.

#include <filesystem>
#include <string>

namespace pelko::e2e {

// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Creates or replaces a file with `bytes`, creating its directory first.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// The permission bits of a file (setuid, setgid and sticky included), -1 when it does not exist.
int FileMode(const std::filesystem::path& path);

}  // namespace pelko::e2e
