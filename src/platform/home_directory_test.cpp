#include "platform/home_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "config/app_directory.h"

namespace pelko {
namespace {

const char* const kVariables[] = {"HOME", "USERPROFILE", "HOMEDRIVE", "HOMEPATH"};

// Sets the four variables for one case and puts the previous values back afterwards.
class HomeEnvironment {
 public:
  explicit HomeEnvironment(const std::map<std::string, std::string>& values) {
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
  ~HomeEnvironment() {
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

TEST(HomeDirectory, LookupOrder) {
  const std::string blank = "HOMEDRIVE, HOMEPATH, or USERPROFILE are blank";
  const struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::string home;
    std::string error;
  } cases[] = {
      {"HOME first", {{"HOME", "/h"}, {"USERPROFILE", "/p"}}, "/h", ""},
      {"empty HOME falls to USERPROFILE",
       {{"HOME", ""}, {"USERPROFILE", "C:\\Users\\u"}},
       "C:\\Users\\u",
       ""},
      {"drive and path joined",
       {{"HOMEDRIVE", "C:"}, {"HOMEPATH", "\\Users\\u"}},
       "C:\\Users\\u",
       ""},
      {"drive without path", {{"HOME", ""}, {"USERPROFILE", ""}, {"HOMEDRIVE", "C:"}}, "", blank},
      {"nothing set", {}, "", blank},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HomeEnvironment env(c.env);
    auto home = HomeDirectory();
    EXPECT_EQ(home.error().Text(), c.error);
    if (home.ok()) {
      EXPECT_EQ(*home, c.home);
    }
  }
}

TEST(HomeDirectory, NewAppDirectoryUsesItOrExplainsTheFailure) {
  {
    HomeEnvironment env({{"HOME", ""}, {"USERPROFILE", "/users/u"}});
    auto dir = NewAppDirectory();
    ASSERT_TRUE(dir.ok());
    EXPECT_EQ((*dir)->getPath(), "/users/u/.pelko");
  }
  HomeEnvironment env({});
  auto dir = NewAppDirectory();
  EXPECT_EQ(dir.error().Text(),
            "Could not determine home directory. Details: HOMEDRIVE, HOMEPATH, or USERPROFILE "
            "are blank");
}

}  // namespace
}  // namespace pelko
