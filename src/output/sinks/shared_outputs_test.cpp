/*
 * Checks which inputs count as distinct when they share an output, and the exact text of the
 * warning. The first test uses real files so that identity can decide; the others need none.
 */
#include "output/sinks/shared_outputs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/temp_dir.h"

namespace pelko {
namespace {

using Names = std::vector<std::string>;

TEST(FindSharedOutputs, OnlyDistinctInputsCollide) {
  TempDir dir("pelko-shared-");
  // The inputs are relative names, so they are found only while the temporary directory is the
  // current one.
  ChangeDir here(dir.path());
  for (const char* name : {"a.txt", "a.pdf", "a.png", "b.txt", "c.txt"}) dir.WriteFile(name, "x");
  std::filesystem::create_symlink("c.txt", "c-link.txt");
  // The two lists are read in pairs. Three different files go to a.csv at places 0, 2 and 7; b.txt
  // goes to b.csv at 1, 3 and 4; gone.txt is never created, so its two spellings can only be
  // matched by cleaned name.
  const Names inputs = {"a.txt", "b.txt",      "a.pdf", "b.txt",    "./b.txt",
                        "c.txt", "c-link.txt", "a.png", "gone.txt", "./gone.txt"};
  const Names outputs = {"a.csv", "b.csv",      "a.csv", "b.csv",    "b.csv",
                         "c.csv", "c-link.csv", "a.csv", "gone.csv", "gone.csv"};
  std::vector<SharedOutput> shared = FindSharedOutputs(inputs, outputs);
  // b.txt three times, c.txt by its link and a missing name twice are one file each.
  ASSERT_EQ(shared.size(), 1u);
  EXPECT_EQ(shared[0].output, "a.csv");
  EXPECT_EQ(shared[0].inputs, (Names{"a.txt", "a.pdf", "a.png"}));
  ASSERT_EQ(shared[0].members.size(), 3u);
  // The second member is a.pdf: third in the input list, so place 2, and second among the distinct
  // inputs, so input 1.
  EXPECT_EQ(shared[0].members[1].place, 2u);
  EXPECT_EQ(shared[0].members[1].input, 1u);
}

TEST(FindSharedOutputs, ANameTwiceBesideAnotherInputCountsOnce) {
  // No files are created for these names, so the repeat is recognised by its cleaned name.
  const Names inputs = {"d/x.txt", "d/x.pdf", "d/x.txt"};
  const Names outputs = {"d/x.csv", "d/x.csv", "d/x.csv"};
  std::vector<SharedOutput> shared = FindSharedOutputs(inputs, outputs);
  ASSERT_EQ(shared.size(), 1u);
  EXPECT_EQ(shared[0].inputs, (Names{"d/x.txt", "d/x.pdf"}));
  ASSERT_EQ(shared[0].members.size(), 3u);
  EXPECT_EQ(shared[0].members[2].input, 0u) << "the third place is the first input again";
}

TEST(SharedOutputWarning, NamesEveryInputAndTheOutput) {
  // The members are left empty because the warning is built from the output and the distinct
  // inputs alone.
  EXPECT_EQ(SharedOutputWarning({"coll/doc.csv", {"coll/doc.txt", "coll/doc.pdf"}, {}}),
            "Warning: coll/doc.txt and coll/doc.pdf both write coll/doc.csv; the later replaces "
            "the earlier.\n");
  EXPECT_EQ(SharedOutputWarning({"a.csv", {"a.txt", "a.pdf", "a.png"}, {}}),
            "Warning: a.txt, a.pdf and a.png all write a.csv; the last replaces the others.\n");
}

}  // namespace
}  // namespace pelko
