#include "config/ledger_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

namespace pelko {
namespace {

const char* const kVariables[] = {"XDG_STATE_HOME", "HOME", "USERPROFILE", "HOMEDRIVE", "HOMEPATH"};

// Sets the variables for one case and puts the previous values back afterwards.
class StateEnvironment {
 public:
  explicit StateEnvironment(const std::map<std::string, std::string>& values) {
    for (const char* name : kVariables) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      auto it = values.find(name);
      if (it == values.end()) {
        ::unsetenv(name);
      } else {
        ::setenv(name, it->second.c_str(), 1);
      }
    }
  }
  ~StateEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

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
    StateEnvironment env(c.env);
    Result<std::string> dir = LedgerDirectory();
    EXPECT_EQ(dir.error().Text(), c.error);
    if (dir.ok()) {
      EXPECT_EQ(*dir, c.dir);
    }
  }
}

}  // namespace
}  // namespace pelko
