#pragma once

#include <string>

#include "base/result.h"

namespace pelko {

// The permission bits of the file at `path` (the low twelve bits of its mode, as chmod takes
// them), following symbolic links; the system's error ("stat PATH: reason") when it cannot be
// looked up. Platform code: file_mode_posix.cpp. Thread-safe.
Result<int> FilePermissions(const std::string& path);

}  // namespace pelko
