/*
 * Checks which names count as temporary files, then runs a sweep beside a live writer to show that
 * both the name and the lock decide what is removed.
 */
#include "platform/pending_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/temp_dir.h"

namespace pelko {
namespace {

namespace fs = std::filesystem;

TEST(PendingFile, TemporaryNamesAreRecognisedAndNothingElse) {
  struct Case {
    std::string name;
    bool pending;
  };
  const std::vector<Case> cases = {
      {".a.json.pelko-x1y2z3.tmp", true},  {".x.pelko-abc123.tmp", true},
      {"a.json.pelko-x1y2z3.tmp", false},   // not hidden
      {".a.json.pelko-x1y2z.tmp", false},   // five random characters
      {".a.json.pelko-X1Y2Z3.tmp", false},  // not our alphabet
      {".a.json.pelko-x1y2z3.tm", false},  {".a.json.tmp", false},
      {".pelko-abc123.tmp", false},  // nothing before the mark
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsPendingFileName(c.name), c.pending);
  }
  // A missing directory gives ENOENT, not EEXIST, so Create returns on the first attempt, and the
  // message names the final path, not the temporary one.
  auto made = PendingFile::Create("dir/a.json");
  ASSERT_FALSE(made.ok()) << "dir does not exist";
  EXPECT_EQ(made.error().Text(), "open dir/a.json: no such file or directory");
}

TEST(PendingFile, OnlyTheFilesOfEndedWritersAreRemoved) {
  TempDir dir;
  dir.WriteFile(".a.json.pelko-abc123.tmp", "left by a killed run");
  dir.WriteFile(".b.json.tmp", "someone else's");
  auto live = PendingFile::Create(dir.Path("c.json"));
  ASSERT_TRUE(live.ok()) << live.error().Text();
  ASSERT_TRUE(IsPendingFileName(fs::path((*live)->tempPath()).filename().string()));

  // Of the three files only the first goes: the second lacks the mark, and the third matches by
  // name but is locked by `live`.
  EXPECT_EQ(RemoveAbandonedPendingFiles(dir.Path("")), 1);
  EXPECT_FALSE(dir.Exists(".a.json.pelko-abc123.tmp"));
  EXPECT_TRUE(dir.Exists(".b.json.tmp"));
  EXPECT_TRUE(fs::exists((*live)->tempPath())) << "its writer is alive";

  ASSERT_TRUE((*live)->Write("whole").ok());
  ASSERT_FALSE((*live)->Commit());
  EXPECT_EQ(dir.ReadFile("c.json"), "whole");
  // After the commit the content sits under "c.json", which does not match the pattern, so nothing
  // is left to sweep.
  EXPECT_EQ(RemoveAbandonedPendingFiles(dir.Path("")), 0);
}

}  // namespace
}  // namespace pelko
