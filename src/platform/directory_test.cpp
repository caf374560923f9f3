/*
 * Exercises the directory functions on the real file system, each test inside a TempDir of its
 * own. Error texts are compared whole, with the failing path and the system's reason in lower
 * case. One test makes and removes the same chain on two threads to provoke the race that
 * MakePrivateDirectories retries.
 */
#include "platform/directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "testing/temp_dir.h"

namespace pelko {
namespace {

namespace fs = std::filesystem;

TEST(MakePrivateDirectories, CreatesMissingParentsPrivateAndLeavesExistingOnesAlone) {
  TempDir dir;
  fs::create_directory(dir.Path("shared"));
  // Set explicitly so that the umask has no say, and unlike 0700, so a changed mode would show at
  // the end.
  fs::permissions(dir.Path("shared"), fs::perms(0755));

  auto made = MakePrivateDirectories(dir.Path("shared/state/pelko/ledger"));
  ASSERT_TRUE(made.ok()) << made.error().Text();
  EXPECT_EQ(*made,
            (std::vector<std::string>{dir.Path("shared/state"), dir.Path("shared/state/pelko"),
                                      dir.Path("shared/state/pelko/ledger")}));
  for (const char* name : {"shared/state", "shared/state/pelko", "shared/state/pelko/ledger"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(fs::status(dir.Path(name)).permissions(), fs::perms::owner_all);
  }
  EXPECT_EQ(fs::status(dir.Path("shared")).permissions(), fs::perms(0755));
  auto again = MakePrivateDirectories(dir.Path("shared/state/pelko/ledger"));
  ASSERT_TRUE(again.ok()) << again.error().Text();
  EXPECT_TRUE(again->empty()) << "made already";
}

TEST(MakePrivateDirectories, FailsWithTheSystemsReason) {
  TempDir dir;
  dir.WriteFile("file", "");
  // The prefix "file" gives EEXIST and is passed over; the next one, "file/ledger", fails with
  // ENOTDIR and so is the path named.
  auto made = MakePrivateDirectories(dir.Path("file/ledger"));
  EXPECT_EQ(made.error().Text(), "mkdir " + dir.Path("file/ledger") + ": not a directory");
  // A failure carries the list beside the error, so a caller can still remove what was made.
  ASSERT_TRUE(made.has_value());
  EXPECT_TRUE(made->empty());
}

// Two runs of the program, each making the chain and taking away what it made, as the ledgers
// do: a parent the other removes between two steps is made again rather than failing the run.
TEST(MakePrivateDirectories, MakesAgainAParentAnotherTakesAway) {
  TempDir dir;
  const std::string path = dir.Path("state/pelko/ledger");
  std::atomic<int> failures{0};
  auto run = [&] {
    for (int i = 0; i < 2000; ++i) {
      auto made = MakePrivateDirectories(path);
      if (!made.ok()) ++failures;
      if (!made.has_value()) continue;
      // Children go before parents, since only an empty directory can be removed. A failure ends
      // the cleanup: the other thread may have removed this directory already or put a new child
      // in it.
      for (auto it = made->rbegin(); it != made->rend(); ++it) {
        if (RemoveEmptyDirectory(*it)) break;
      }
    }
  };
  std::thread other(run);
  run();
  other.join();
  EXPECT_EQ(failures, 0);
}

TEST(RemoveEmptyDirectory, RemovesOnlyAnEmptyOne) {
  TempDir dir;
  fs::create_directories(dir.Path("full/empty"));
  EXPECT_EQ(RemoveEmptyDirectory(dir.Path("full")).Text(),
            "remove " + dir.Path("full") + ": directory not empty");
  // An Error is true when it holds a failure, so false here means the directory was removed.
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
  // The listing has no set order; sorted by bytes, the dot of ".hidden" comes before the letters.
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{".hidden", "a.ledger", "sub"}));

  auto missing = ListDirectory(dir.Path("none"));
  ASSERT_TRUE(missing.ok()) << missing.error().Text();
  EXPECT_TRUE(missing->empty());

  EXPECT_EQ(ListDirectory(dir.Path("a.ledger")).error().Text(),
            "open " + dir.Path("a.ledger") + ": not a directory");
}

}  // namespace
}  // namespace pelko
