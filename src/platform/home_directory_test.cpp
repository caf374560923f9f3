/*
 * Checks HomeDirectory under controlled environment variables, first directly through a table of
 * cases, then through NewAppDirectory, which must build its path on the result or put its own
 * words before the error text.
 */
#include "platform/home_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "config/app_directory.h"
#include "testing/scoped_environment.h"

namespace pelko {
namespace {

// Has to name the variables HomeDirectory reads, so that a value from the machine running the test
// cannot decide a case.
const std::vector<const char*> kVariables = {"HOME", "USERPROFILE", "HOMEDRIVE", "HOMEPATH"};

TEST(HomeDirectory, LookupOrder) {
  const std::string blank = "HOMEDRIVE, HOMEPATH, or USERPROFILE are blank";
  // `home` is compared only when the lookup succeeds. With HOMEDRIVE "C:" alone the path is empty,
  // so the pair is rejected and the blank error is expected.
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
    ScopedEnvironment env(kVariables, c.env);
    auto home = HomeDirectory();
    // Successful cases are compared too: their expected error text is empty.
    EXPECT_EQ(home.error().Text(), c.error);
    if (home.ok()) {
      EXPECT_EQ(*home, c.home);
    }
  }
}

TEST(HomeDirectory, NewAppDirectoryUsesItOrExplainsTheFailure) {
  {
    ScopedEnvironment env(kVariables, {{"HOME", ""}, {"USERPROFILE", "/users/u"}});
    auto dir = NewAppDirectory();
    ASSERT_TRUE(dir.ok());
    EXPECT_EQ((*dir)->getPath(), "/users/u/.pelko");
  }
  ScopedEnvironment env(kVariables, {});
  auto dir = NewAppDirectory();
  EXPECT_EQ(dir.error().Text(),
            "Could not determine home directory. Details: HOMEDRIVE, HOMEPATH, or USERPROFILE "
            "are blank");
}

}  // namespace
}  // namespace pelko
