/*
 * Runs LedgerDirectory once per environment in a table and compares the resulting path or the full
 * error text.
 */
#include "config/ledger_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "testing/scoped_environment.h"

namespace pelko {
namespace {

// Besides HOME, this covers the variables named in the expected error, so that the case without a
// home can control them all.
const std::vector<const char*> kVariables = {"XDG_STATE_HOME", "HOME", "USERPROFILE", "HOMEDRIVE",
                                             "HOMEPATH"};

TEST(LedgerDirectory, StateHomeFirstThenTheHomeDirectory) {
  const struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::string dir;
    std::string error;
  } cases[] = {
      {"XDG_STATE_HOME", {{"XDG_STATE_HOME", "/state"}, {"HOME", "/h"}}, "/state/pelko/ledger", ""},
      {"unset XDG_STATE_HOME", {{"HOME", "/h"}}, "/h/.local/state/pelko/ledger", ""},
      {"empty XDG_STATE_HOME",
       {{"XDG_STATE_HOME", ""}, {"HOME", "/h"}},
       "/h/.local/state/pelko/ledger",
       ""},
      {"relative XDG_STATE_HOME is ignored",
       {{"XDG_STATE_HOME", "state"}, {"HOME", "/h"}},
       "/h/.local/state/pelko/ledger",
       ""},
      {"XDG_STATE_HOME needs no home", {{"XDG_STATE_HOME", "/state"}}, "/state/pelko/ledger", ""},
      {"no home at all",
       {},
       "",
       "no directory for the ledger of temporary documents: HOMEDRIVE, HOMEPATH, or USERPROFILE "
       "are blank"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop so that each case gets its own environment object, which ends with
    // the case.
    ScopedEnvironment env(kVariables, c.env);
    Result<std::string> dir = LedgerDirectory();
    // Compared on success as well, where the expected text is empty. An unexpected error therefore
    // fails here, although the path check below is then skipped.
    EXPECT_EQ(dir.error().Text(), c.error);
    if (dir.ok()) {
      EXPECT_EQ(*dir, c.dir);
    }
  }
}

}  // namespace
}  // namespace pelko
