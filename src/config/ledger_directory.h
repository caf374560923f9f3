#pragma once

#include <string>

#include "base/result.h"

namespace pelko {

// Where the ledgers of temporary documents live: "pelko/ledger" under XDG_STATE_HOME when that
// is an absolute path, else "pelko/ledger" under the system's LocalStateDirectory (Windows:
// %LOCALAPPDATA%), else ".local/state/pelko/ledger" under the home directory
// (HomeDirectory). Fails only when there is no home directory to fall back on. Reads the
// environment, so it must not race with setenv.
Result<std::string> LedgerDirectory();

}  // namespace pelko
