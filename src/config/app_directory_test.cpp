/*
 * Exercises AppDirectory against real files in a temporary home: the paths it builds, the modes
 * and bytes it writes, and the errors it reports. GoogleTest makes a new fixture object for each
 * test, so every test starts with its own TempDir. The failure cases also check what is left on
 * disk, since a write must not damage an earlier file or leave extra ones.
 */
#include "config/app_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/file_mode.h"
#include "platform/file_utils.h"
#include "platform/test_system.h"
#include "testing/temp_dir.h"

namespace pelko {
namespace {

namespace fs = std::filesystem;

class AppDirectoryTest : public ::testing::Test {
 protected:
  // Binary mode keeps the bytes as they are, so the comparison is exact.
  static std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // A failed lookup is recorded as a test failure and gives 0, which matches none of the modes
  // expected below. EXPECT is used because ASSERT cannot return from a function with a result.
  static unsigned Mode(const fs::path& path) {
    Result<int> mode = FilePermissions(path.string());
    EXPECT_TRUE(mode.ok()) << mode.error().Text();
    return mode.ok() ? static_cast<unsigned>(*mode) : 0;
  }
  // Names in the program's directory, to see that no temporary file was left behind.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(home_ / ".pelko")) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }

  // Must stay declared before home_, which is initialised from its path; members are built in
  // declaration order.
  TempDir temp_{"pelko-home-"};
  fs::path home_{temp_.path()};
};

// The first case has a trailing slash and the second a doubled one; both must come out with single
// slashes.
TEST_F(AppDirectoryTest, Paths) {
  EXPECT_EQ(AppDirectory("/home/u/").getPath(), "/home/u/.pelko");
  EXPECT_EQ(AppDirectory("/home//u").configFilePath(), "/home/u/.pelko/config.yaml");
}

TEST_F(AppDirectoryTest, WriteCreatesOwnerOnlyDirectoryAndFile) {
  auto dir = NewAppDirectoryInDir(home_.string());
  ASSERT_EQ(dir->WriteConfiguration(NewConfiguration("1234", "secret")).Text(), "");
  EXPECT_EQ(Mode(home_ / ".pelko"), 0700u);
  EXPECT_EQ(Mode(home_ / ".pelko" / "config.yaml"), 0600u);
  // The client id is quoted because a bare 1234 would be a number in YAML; the word secret needs
  // no quotes.
  EXPECT_EQ(Slurp(home_ / ".pelko" / "config.yaml"),
            "credentials:\n- key: default\n  url: default\n  clientId: \"1234\"\n"
            "  clientSecret: secret\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"config.yaml"});

  // Reading back shows that the quoted id returns as the same string.
  auto back = dir->ReadConfiguration();
  ASSERT_TRUE(back.ok()) << back.error().Text();
  EXPECT_EQ(back->Credentials, NewConfiguration("1234", "secret").Credentials);
}

TEST_F(AppDirectoryTest, ExistingDirectoryKeepsItsModeAndTheFileBecomesOwnerOnly) {
  fs::create_directory(home_ / ".pelko");
  // The mode is set explicitly because the one given at creation depends on the umask. 0750
  // differs from the 0700 used for new directories, so a forced change would show.
  fs::permissions(home_ / ".pelko", static_cast<fs::perms>(0750));
  // The temporary stream closes at the end of the statement, so the file is complete before its
  // mode is changed.
  std::ofstream(home_ / ".pelko" / "config.yaml") << "old";
  fs::permissions(home_ / ".pelko" / "config.yaml", static_cast<fs::perms>(0644));

  ASSERT_EQ(AppDirectory(home_.string()).WriteConfiguration(NewConfiguration("a", "b")).Text(), "");
  EXPECT_EQ(Mode(home_ / ".pelko"), 0750u);
  EXPECT_EQ(Mode(home_ / ".pelko" / "config.yaml"), 0600u);
}

TEST_F(AppDirectoryTest, MissingHomeIsNotCreated) {
  AppDirectory dir((home_ / "gone").string());
  // Only the last level is created, so the missing parent makes mkdir fail, and the error names
  // the .pelko path.
  EXPECT_EQ(dir.WriteConfiguration(NewConfiguration("a", "b")).Text(),
            "mkdir " + (home_ / "gone" / ".pelko").string() + ": no such file or directory");
  EXPECT_FALSE(fs::exists(home_ / "gone"));
}

TEST_F(AppDirectoryTest, FailedWriteLeavesThePreviousFileIntact) {
  AppDirectory dir(home_.string());
  ASSERT_EQ(dir.WriteConfiguration(NewConfiguration("old-id", "old-secret")).Text(), "");
  const std::string before = Slurp(home_ / ".pelko" / "config.yaml");

  // Make the write fail half-way: a file-size limit below the new content's size.
  Error err = [&] {
    FileSizeLimit small(64);
    return dir.WriteConfiguration(NewConfiguration("new-id", std::string(500, 'x')));
  }();

  EXPECT_NE(err.Text().find("file too large"), std::string::npos) << err.Text();
  EXPECT_EQ(Slurp(home_ / ".pelko" / "config.yaml"), before);
  // A leftover temporary file would appear here as a second name.
  EXPECT_EQ(Entries(), std::vector<std::string>{"config.yaml"});
}

TEST_F(AppDirectoryTest, EncodingErrorTouchesNothing) {
  AppDirectory dir(home_.string());
  // The byte 0xC3 opens a two-byte UTF-8 sequence, and "(" cannot continue it, so the secret is
  // not valid text. An Error is true when it holds a failure, which is what this expects.
  EXPECT_TRUE(dir.WriteConfiguration(NewConfiguration("id", "\xc3(")));
  EXPECT_FALSE(fs::exists(home_ / ".pelko"));
}

TEST_F(AppDirectoryTest, MissingFileIsRecognisedByKind) {
  auto config = AppDirectory(home_.string()).ReadConfiguration();
  // Callers can tell a file that does not exist from one that cannot be read by this test, without
  // comparing texts.
  EXPECT_TRUE(IsNotExist(config.error()));
  EXPECT_EQ(config.error().Text(),
            "open " + (home_ / ".pelko" / "config.yaml").string() + ": no such file or directory");

  fs::create_directories(home_ / ".pelko" / "config.yaml");  // a directory: unreadable
  auto unreadable = AppDirectory(home_.string()).ReadConfiguration();
  EXPECT_TRUE(unreadable.error());
  EXPECT_FALSE(IsNotExist(unreadable.error()));
}

// Tests both sides of the limit: 1048576 bytes are accepted and one more is refused.
TEST_F(AppDirectoryTest, FileLargerThanOneMebibyteIsRefused) {
  fs::create_directory(home_ / ".pelko");
  const fs::path file = home_ / ".pelko" / "config.yaml";
  const std::string entry = "credentials:\n- clientId: a\n  clientSecret: b\n";
  // The entry has 45 bytes, so 1048531 "#" characters fill the file to exactly 1048576. They form
  // a YAML comment, so the file still decodes.
  std::ofstream(file) << entry << std::string((1 << 20) - entry.size(), '#');
  EXPECT_TRUE(AppDirectory(home_.string()).ReadConfiguration().ok()) << "exactly 1 MiB";

  // Appending one byte makes 1048577. The refusal must come as a read error that is not mistaken
  // for a missing file.
  std::ofstream(file, std::ios::app) << "#";
  auto config = AppDirectory(home_.string()).ReadConfiguration();
  ASSERT_FALSE(config.ok());
  EXPECT_FALSE(IsNotExist(config.error()));
  EXPECT_EQ(config.error().Text(), "read " + file.string() + ": larger than 1048576 bytes");
}

TEST_F(AppDirectoryTest, ExtraKeysInTheFileAreIgnored) {
  fs::create_directory(home_ / ".pelko");
  std::ofstream(home_ / ".pelko" / "config.yaml")
      << "theme: dark\ncredentials:\n- key: default\n  url: default\n  clientId: \"42\"\n"
         "  clientSecret: s\n  note: x\n";
  auto config = AppDirectory(home_.string()).ReadConfiguration();
  ASSERT_TRUE(config.ok()) << config.error().Text();
  EXPECT_EQ(config->Credentials, NewConfiguration("42", "s").Credentials);
}

}  // namespace
}  // namespace pelko
