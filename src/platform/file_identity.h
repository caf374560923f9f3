#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace pelko {

// What tells one file from another whatever name reaches it (hard links, "./a" and "a", a
// symbolic link and its target): its device and its number there.
using FileId = std::pair<uint64_t, uint64_t>;

// The identity of the file at `path`, following symbolic links; nothing when it cannot be looked
// up. Platform code: file_identity_posix.cpp here, a *_win32.cpp on Windows. Thread-safe.
std::optional<FileId> FileIdentity(const std::string& path);

}  // namespace pelko
