#pragma once

#include <optional>
#include <string>

#include "base/result.h"

namespace pelko {

// The user's home directory, the one rule for the configuration, the ledger and "~" in file
// patterns. Platform code: home_directory_posix.cpp here, a *_win32.cpp on Windows.

// The home directory from the environment: HOME, else USERPROFILE, else HOMEDRIVE followed by
// HOMEPATH; each only when not empty. Fails with "HOMEDRIVE, HOMEPATH, or USERPROFILE are
// blank". Reads the environment, so it must not race with setenv.
Result<std::string> HomeDirectory();

// The home directory that the system's user accounts record for the current user, nothing when
// they have none. File patterns fall back to it when the environment names no home directory.
// Thread-safe.
std::optional<std::string> AccountHomeDirectory();

// The system's own place for a user's local program state, where there is one beside the home
// directory (Windows: %LOCALAPPDATA%); nothing on POSIX systems, which use XDG_STATE_HOME or
// the home directory.
std::optional<std::string> LocalStateDirectory();

}  // namespace pelko
