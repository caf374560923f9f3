/*
 * Checks the file kinds, link following and the directory check on Windows with plain files,
 * directories and the NUL device. No symbolic links are made, so FollowSymlinks is tested only
 * where it returns its input.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_kind.h"
#include "testing/temp_dir.h"

namespace pelko {
namespace {

TEST(FileKindOf, TellsFilesDirectoriesDevicesAndMissingNames) {
  TempDir dir("pelko-kind-");
  dir.WriteFile("file", "x");
  std::filesystem::create_directory(dir.Path("dir"));
  // The cases hold whole paths because "NUL" is a device name and not an entry of the temporary
  // directory.
  const struct Case {
    std::string path;
    FileKind kind;
  } cases[] = {
      {dir.Path("file"), FileKind::kRegular},          {dir.Path("dir"), FileKind::kDirectory},
      {dir.Path("missing"), FileKind::kMissing},       {dir.Path("file/below"), FileKind::kMissing},
      {dir.Path("missing/below"), FileKind::kMissing}, {"NUL", FileKind::kDevice},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileKindOf(c.path), c.kind);
  }
}

TEST(FollowSymlinks, APathWithoutLinksIsItself) {
  TempDir dir("pelko-kind-");
  dir.WriteFile("file", "x");
  for (const std::string& path : {dir.Path("file"), dir.Path("missing")}) {
    auto followed = FollowSymlinks(path);
    ASSERT_TRUE(followed.ok()) << followed.error().Text();
    // Compared as paths, so that a difference in separators alone does not count.
    EXPECT_EQ(std::filesystem::path(*followed), std::filesystem::path(path));
  }
}

TEST(CheckCanCreateIn, NeedsAnExistingDirectory) {
  TempDir dir("pelko-kind-");
  dir.WriteFile("file", "x");
  EXPECT_FALSE(CheckCanCreateIn(dir.path()));
  EXPECT_TRUE(CheckCanCreateIn(dir.Path("missing")));
  // The file exists, so its attributes can be read, but it lacks the directory attribute and is
  // refused with ENOTDIR.
  EXPECT_TRUE(CheckCanCreateIn(dir.Path("file")));
}

}  // namespace
}  // namespace pelko
