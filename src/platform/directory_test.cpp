/*
 * Exercises directory creation, removal and listing against a real file system, inside a temporary
 * directory made for each test. Expected errors are compared as full text, so the operation, the
 * path and the system's reason are checked together.
 */
#include "platform/directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "testing/temp_dir.h"

namespace pelko {
namespace {

namespace fs = std::filesystem;

TEST(MakePrivateDirectories, CreatesMissingParentsPrivateAndLeavesExistingOnesAlone) {
  TempDir dir;
  fs::create_directory(dir.Path("shared"));
  // Set explicitly because create_directory is subject to the umask, and the later check expects
  // exactly 0755.
  fs::permissions(dir.Path("shared"), fs::perms(0755));

  auto made = MakePrivateDirectories(dir.Path("shared/state/pelko/ledger"));
  ASSERT_TRUE(made.ok()) << made.error().Text();
  EXPECT_EQ(*made,
            (std::vector<std::string>{dir.Path("shared/state"), dir.Path("shared/state/pelko"),
                                      dir.Path("shared/state/pelko/ledger")}));
  for (const char* made : {"shared/state", "shared/state/pelko", "shared/state/pelko/ledger"}) {
    SCOPED_TRACE(made);
    EXPECT_EQ(fs::status(dir.Path(made)).permissions(), fs::perms::owner_all);
  }
  EXPECT_EQ(fs::status(dir.Path("shared")).permissions(), fs::perms(0755));
  // A second run meets directories that exist already, so it succeeds and reports none as its own.
  auto again = MakePrivateDirectories(dir.Path("shared/state/pelko/ledger"));
  ASSERT_TRUE(again.ok()) << again.error().Text();
  EXPECT_TRUE(again->empty()) << "made already";
}

TEST(MakePrivateDirectories, FailsWithTheSystemsReason) {
  TempDir dir;
  dir.WriteFile("file", "");
  auto made = MakePrivateDirectories(dir.Path("file/ledger"));
  // mkdir on "file" itself gives EEXIST, which is passed over; the error comes from the next
  // prefix, whose parent is not a directory.
  EXPECT_EQ(made.error().Text(), "mkdir " + dir.Path("file/ledger") + ": not a directory");
  // The list accompanies the error, here empty because nothing was made before the failure.
  ASSERT_TRUE(made.has_value());
  EXPECT_TRUE(made->empty());
}

TEST(RemoveEmptyDirectory, RemovesOnlyAnEmptyOne) {
  TempDir dir;
  fs::create_directories(dir.Path("full/empty"));
  EXPECT_EQ(RemoveEmptyDirectory(dir.Path("full")).Text(),
            "remove " + dir.Path("full") + ": directory not empty");
  // An Error converts to false when there is none, so these lines expect success. The inner
  // directory has to go first, or the outer one would still be refused.
  EXPECT_FALSE(RemoveEmptyDirectory(dir.Path("full/empty")));
  EXPECT_FALSE(RemoveEmptyDirectory(dir.Path("full")));
  EXPECT_FALSE(fs::exists(dir.Path("full")));
}

TEST(ListDirectory, NamesEveryEntryAndNothingForAMissingDirectory) {
  TempDir dir;
  dir.WriteFile("a.ledger", "");
  dir.WriteFile(".hidden", "");
  fs::create_directory(dir.Path("sub"));
  auto names = ListDirectory(dir.path());
  ASSERT_TRUE(names.ok()) << names.error().Text();
  // The listing has no fixed order, so it is sorted before the comparison.
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{".hidden", "a.ledger", "sub"}));

  auto missing = ListDirectory(dir.Path("none"));
  ASSERT_TRUE(missing.ok()) << missing.error().Text();
  EXPECT_TRUE(missing->empty());

  // Only ENOENT counts as an empty listing; a regular file gives ENOTDIR, which is reported.
  EXPECT_EQ(ListDirectory(dir.Path("a.ledger")).error().Text(),
            "open " + dir.Path("a.ledger") + ": not a directory");
}

}  // namespace
}  // namespace pelko
