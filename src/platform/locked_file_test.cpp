/*
 * Exercises LockedFile on real files in a temporary directory: creation, exclusion, appending and
 * removal. An flock lock belongs to the open file, not to the process, so a second open here can
 * play the rival. Inner scopes end the holder's life, which releases its lock before the next
 * step.
 */
#include "platform/locked_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/temp_dir.h"

namespace pelko {
namespace {

namespace fs = std::filesystem;

TEST(LockedFile, NewFileIsPrivateAndRefusesAnExistingName) {
  TempDir dir;
  auto file = LockedFile::CreateNew(dir.Path("a.ledger"));
  ASSERT_TRUE(file.ok()) << file.error().Text();
  EXPECT_EQ(fs::status(dir.Path("a.ledger")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);

  // `file` is still locked, but the refusal comes earlier, from O_EXCL, hence "open" and not
  // "lock" in the message.
  auto again = LockedFile::CreateNew(dir.Path("a.ledger"));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().Text(), "open " + dir.Path("a.ledger") + ": file exists");
}

TEST(LockedFile, LockIsRefusedWhileItsHolderLivesAndTakenAfterwards) {
  TempDir dir;
  const std::string path = dir.Path("a.ledger");
  {
    auto holder = LockedFile::CreateNew(path);
    ASSERT_TRUE(holder.ok());
    // Another open file of the same process counts as another holder, like another process.
    EXPECT_FALSE(LockedFile::TryLock(path).ok());
    LockedFile moved = std::move(*holder);
    EXPECT_FALSE(LockedFile::TryLock(path).ok()) << "moving the holder keeps the lock";
  }
  auto taken = LockedFile::TryLock(path);
  ASSERT_TRUE(taken.ok()) << taken.error().Text();
  EXPECT_FALSE(LockedFile::TryLock(path).ok()) << "the new holder keeps others out";
}

TEST(LockedFile, AppendsSurviveTheHolderAndReadBackWhole) {
  TempDir dir;
  const std::string path = dir.Path("a.ledger");
  {
    auto file = LockedFile::CreateNew(path);
    ASSERT_TRUE(file.ok());
    ASSERT_FALSE(file->Append("one\n"));
    // With the other appends the file holds 40009 bytes, more than ReadAll's 16384-byte buffer, so
    // reading it back needs at least three reads with data and an empty one to finish.
    ASSERT_FALSE(file->Append(std::string(40000, 'x')));
  }
  auto file = LockedFile::TryLock(path);
  ASSERT_TRUE(file.ok());
  ASSERT_FALSE(file->Append("\ntwo\n"));
  auto content = file->ReadAll();
  ASSERT_TRUE(content.ok()) << content.error().Text();
  EXPECT_EQ(*content, "one\n" + std::string(40000, 'x') + "\ntwo\n");
}

TEST(LockedFile, RemovedFileCannotBeLockedByName) {
  TempDir dir;
  const std::string path = dir.Path("a.ledger");
  {
    auto file = LockedFile::CreateNew(path);
    ASSERT_TRUE(file.ok());
    ASSERT_FALSE(file->Remove());
    EXPECT_FALSE(dir.Exists("a.ledger"));
    EXPECT_FALSE(file->Append("still writable\n")) << "the holder keeps its open file";
  }
  // The name is gone, so open fails first and TryLock's inode comparison is not reached.
  EXPECT_EQ(LockedFile::TryLock(path).error().Text(),
            "open " + path + ": no such file or directory");
}

}  // namespace
}  // namespace pelko
