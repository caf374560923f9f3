/*
 * Runs the credential lookup against a scripted configuration source and checks the resolved pair,
 * the exact error wording and how often the configuration was read. The table covers the two
 * flags, the rule that they come as a pair, and the ways a configuration can fall short. A second
 * test goes through initApiClient with the home directory variables blanked, so it changes the
 * environment of the whole process.
 */
#include "commands/credentials.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/file_utils.h"

namespace pelko {
namespace {

class FakeConfig : public ConfigurationReader {
 public:
  explicit FakeConfig(Result<Configuration> answer) : answer_(std::move(answer)) {}
  Result<Configuration> ReadConfiguration() override {
    // Counting reads lets a case prove that the flags alone decided the outcome, with the
    // configuration left untouched.
    ++reads;
    return answer_;
  }
  int reads = 0;

 private:
  Result<Configuration> answer_;
};

Configuration Entries(std::vector<ApiCredentials> entries) {
  return Configuration{std::move(entries)};
}

TEST(CredentialsResolver, Cases) {
  const std::string login = "Please run 'pelko login' to connect to your account.";
  struct Case {
    std::string name;
    std::string id, secret;
    Result<Configuration> config;
    std::string wantError;  // empty: success with wantId/wantSecret
    std::string wantId, wantSecret;
    int wantReads;
  };
  // The two file error rows differ by type: NotExistError gives just the login hint, while another
  // read error is quoted in the message. An incomplete first entry fails even though the second is
  // complete, and " s1 " must come back with its spaces.
  std::vector<Case> cases = {
      {"both flags win, file not read", "i", "s", Error::New("unused"), "", "i", "s", 0},
      {"only id", "i", "", Entries({}),
       "You must either specify both --client-id and --client-secret, or neither.", "", "", 0},
      {"only secret", "", "s", Entries({}),
       "You must either specify both --client-id and --client-secret, or neither.", "", "", 0},
      {"missing file", "", "", Error::Typed("open x: no such file or directory", NotExistError{}),
       login, "", "", 1},
      {"unreadable file", "", "", Error::New("open x: permission denied"),
       "There was an error loading your configuration file. " + login +
           " Error: open x: permission denied",
       "", "", 1},
      {"no entries", "", "", Entries({}),
       "Your configuration file does not contain any credentials. " + login, "", "", 1},
      {"first entry without secret", "", "",
       Entries({{"default", "default", "id1", ""}, {"k", "u", "id2", "s2"}}),
       "Your configuration file does not contain valid credentials. " + login, "", "", 1},
      {"first entry used", "", "",
       Entries({{"default", "default", "id1", " s1 "}, {"k", "u", "id2", "s2"}}), "", "id1", " s1 ",
       1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeConfig config(c.config);
    auto got = CredentialsResolver().Resolve(c.id, c.secret, config);
    EXPECT_EQ(config.reads, c.wantReads);
    if (c.wantError.empty()) {
      ASSERT_TRUE(got.ok()) << got.error().Text();
      EXPECT_EQ(got->clientId, c.wantId);
      EXPECT_EQ(got->clientSecret, c.wantSecret);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().Text(), c.wantError);
      // This holds even for the unreadable file, whose error text is quoted in the message but not
      // attached as a cause.
      EXPECT_TRUE(got.error().Cause().ok()) << "plain error without a cause";
    }
  }
}

TEST(InitApiClient, HomeDirectoryErrorWinsOverFlags) {
  const char* saved = std::getenv("HOME");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  std::string home = saved ? saved : "";
  setenv("HOME", "", 1);
  unsetenv("USERPROFILE");
  unsetenv("HOMEDRIVE");
  unsetenv("HOMEPATH");
  // Both flags are given, a pair the resolver accepts by itself, so the failure shows that the
  // home directory is needed first.
  GlobalFlags flags;
  flags.ClientId = "id";
  flags.ClientSecret = "secret";
  auto got = initApiClient(flags);
  // HOME is put back before the assertions, because a failing ASSERT leaves the test at once.
  setenv("HOME", home.c_str(), 1);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().Text(),
            "Could not determine home directory. Details: HOMEDRIVE, HOMEPATH, or USERPROFILE "
            "are blank");
}

}  // namespace
}  // namespace pelko
