#include "config/ledger_directory.h"

#include <cstdlib>
#include <filesystem>

#include "platform/home_directory.h"

namespace pelko {

Result<std::string> LedgerDirectory() {
  namespace fs = std::filesystem;
  // A relative XDG_STATE_HOME is invalid and ignored, as the base directory rules say.
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && fs::path(state).is_absolute()) {
    return (fs::path(state) / "pelko" / "ledger").string();
  }
  if (auto local = LocalStateDirectory()) return (fs::path(*local) / "pelko" / "ledger").string();
  Result<std::string> home = HomeDirectory();
  if (!home.ok()) {
    return Error::Wrap(home.error(), "no directory for the ledger of temporary documents");
  }
  return (fs::path(*home) / ".local" / "state" / "pelko" / "ledger").string();
}

}  // namespace pelko
