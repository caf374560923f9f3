#include "platform/file_utils.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "testing/temp_dir.h"

namespace pelko {
namespace {

namespace fs = std::filesystem;

class FileUtils : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(dir_ / "file") << "content"; }

  std::string Path(const char* name) const { return (dir_ / name).string(); }

  // Must stay ahead of `dir_`, which is initialised from its path, since members are initialised
  // in declaration order.
  TempDir temp_{"pelko-fs-"};
  fs::path dir_{temp_.path()};
};

TEST_F(FileUtils, DirectoryOrFileExists) {
  const struct Case {
    std::string path;
    bool exists;
    std::string error;
  } cases[] = {
      {Path("file"), true, ""},
      {dir_.string(), true, ""},
      {Path("missing"), false, ""},
      {Path("file/below"), false, "stat " + Path("file/below") + ": not a directory"},
  };
  // "file/below" runs through a regular file, so stat gives ENOTDIR rather than ENOENT: the result
  // is false as for "missing", but with an error.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto exists = DirectoryOrFileExists(c.path);
    EXPECT_EQ(*exists, c.exists);
    EXPECT_EQ(exists.error().Text(), c.error);
  }
}

TEST_F(FileUtils, CreateDirectoryIfNotExists) {
  EXPECT_EQ(CreateDirectoryIfNotExists(Path("new"), 0700).Text(), "");
  struct stat st;
  ASSERT_EQ(::stat(Path("new").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  EXPECT_EQ(CreateDirectoryIfNotExists(Path("file"), 0700).Text(), "") << "a file counts";
  // Only the last component is created, so the missing parent "a" makes mkdir fail.
  EXPECT_EQ(CreateDirectoryIfNotExists(Path("a/b"), 0700).Text(),
            "mkdir " + Path("a/b") + ": no such file or directory");
}

TEST_F(FileUtils, OpenForWritingStandardOutputNames) {
  for (const char* name : {"", "-"}) {
    SCOPED_TRACE(name);
    auto out = OpenForWriting(name);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ((*out)->handle(), FileHandle::StandardOutput());
    EXPECT_EQ((*out)->Close().Text(), "");
    EXPECT_NE(::fcntl(STDOUT_FILENO, F_GETFD), -1) << "standard output must stay open";
  }
}

TEST_F(FileUtils, OpenForWritingCreatesAndTruncates) {
  // A known umask fixes the expected mode: 0666 less 022 is 0644. The old one is put back before
  // the assertions, because a failing ASSERT leaves the test at once.
  mode_t mask = ::umask(022);
  auto out = OpenForWriting(Path("file"));
  auto created = OpenForWriting(Path("created"));
  ::umask(mask);
  ASSERT_TRUE(out.ok());
  ASSERT_TRUE(created.ok());
  // SetUp wrote "content" here, so a size of zero shows that opening truncated the file.
  EXPECT_EQ(fs::file_size(dir_ / "file"), 0u);
  struct stat st;
  ASSERT_EQ(::stat(Path("created").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(OpenForWriting(Path("no/such")).error().Text(),
            "open " + Path("no/such") + ": no such file or directory");
}

}  // namespace
}  // namespace pelko
