#pragma once

#include <string>

#include "base/result.h"

namespace pelko {

// The user's home directory from the environment: HOME, else USERPROFILE, else HOMEDRIVE
// followed by HOMEPATH; each only when not empty. Fails with "HOMEDRIVE, HOMEPATH, or
// USERPROFILE are blank". Reads the environment, so it must not race with setenv.
Result<std::string> HomeDirectory();

}  // namespace pelko
