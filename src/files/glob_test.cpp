#include "files/glob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "testing/temp_dir.h"

namespace pelko {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// A small tree, entered as the current directory for the test:
//   a.pdf  B.PDF  notes.txt  ?.pdf  [x].txt  sub/c.pdf  sub/deep/d.Pdf  x.pdf/inner.txt
//   uni/ÜBER.PDF  linked -> sub (a symbolic link to a directory)
class GlobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path();
    for (const char* f : {"a.pdf", "B.PDF", "notes.txt", "?.pdf", "[x].txt", "sub/c.pdf",
                          "sub/deep/d.Pdf", "x.pdf/inner.txt",
                          "uni/\xC3\x9C"  // NOLINT(bugprone-suspicious-missing-comma): ends \x
                          "BER.PDF"}) {
      fs::create_directories((dir_ / f).parent_path());
      std::ofstream(dir_ / f) << "x";
    }
    fs::create_directory_symlink(dir_ / "sub", dir_ / "linked");
    // The tree's own path, as the kernel resolves it, for absolute results.
    dir_ = fs::canonical(dir_);
    saved_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override { fs::current_path(saved_); }

  TempDir temp_{"pelko-glob-"};
  fs::path dir_, saved_;
};

TEST_F(GlobTest, MatchesRelativePatterns) {
  struct Case {
    std::string pattern;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      // A directory whose name matches is a result like a file; "?" is an ordinary character.
      {"*.pdf", {"?.pdf", "B.PDF", "a.pdf", "x.pdf"}},
      {"**/*.pdf",
       {"?.pdf", "B.PDF", "a.pdf", "sub/c.pdf", "sub/deep/d.Pdf",
        "uni/\xC3\x9C"  // NOLINT(bugprone-suspicious-missing-comma): ends the \x escape
        "BER.PDF",
        "x.pdf"}},
      {"sub/*.pdf", {"sub/c.pdf"}},
      {"sub/**/*.pdf", {"sub/c.pdf", "sub/deep/d.Pdf"}},
      {"./sub/*.pdf", {"sub/c.pdf"}},
      {".//sub/./*.PDF", {"sub/c.pdf"}},
      {"*.doc", {}},
      {"nowhere/*.pdf", {}},
      {"?*.pdf", {"?.pdf"}},
      {"[x]*", {"[x].txt"}},
      {"*/*/*.pdf", {"sub/deep/d.Pdf"}},
      {"*.pdf/*", {"x.pdf/inner.txt"}},
      {"**/deep", {"sub/deep"}},
      {"**/c.pdf", {"sub/c.pdf"}},
      {"s*/d*", {"sub/deep"}},
      {"*a*.p*f", {"a.pdf"}},
      {"**", {"?.pdf", "B.PDF", "[x].txt", "a.pdf", "linked", "notes.txt", "sub", "uni", "x.pdf"}},
      // Backslashes separate like slashes; results use "/".
      {"sub\\*.pdf", {"sub/c.pdf"}},
      {"sub\\**\\*.PDF", {"sub/c.pdf", "sub/deep/d.Pdf"}},
      // Letters beyond ASCII match regardless of case too.
      {"uni/\xC3\xBC"
       "ber*",
       {"uni/\xC3\x9C"
        "BER.PDF"}},
      // A named root that is a link is entered; links met during the walk are not.
      {"linked/*.pdf", {"linked/c.pdf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    Result<std::vector<std::string>> got = Glob(c.pattern);
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(Sorted(*got), Sorted(c.want));
  }
}

TEST_F(GlobTest, NeverMatchesTemporaryOutputs) {
  fs::create_directory("hid");
  for (const char* f : {"hid/a.txt", "hid/.a.ocr.txt.pelko-abc123.tmp", "hid/.b.pelko-x.tmp",
                        "hid/.c.csv.pelko-000000.tmp.old"}) {
    std::ofstream(f) << "x";
  }
  // Only the exact shape of a temporary output is left out: hidden files stay results.
  for (const char* pattern : {"hid/*", "**/*.tmp*", "hid/.*"}) {
    SCOPED_TRACE(pattern);
    auto got = Glob(pattern);
    ASSERT_TRUE(got.ok()) << got.error().Text();
    std::vector<std::string> want;
    for (const std::string name :
         {"hid/a.txt", "hid/.b.pelko-x.tmp", "hid/.c.csv.pelko-000000.tmp.old"}) {
      if (name != "hid/a.txt" || std::string(pattern) == "hid/*") want.push_back(name);
    }
    EXPECT_EQ(Sorted(*got), Sorted(want));
  }
}

TEST_F(GlobTest, PlainPathsComeBackUnchangedOrFail) {
  struct Case {
    std::string pattern;
    bool exists;
  };
  const std::vector<Case> cases = {
      {"a.pdf", true},       {"./sub//c.pdf", true}, {"?.pdf", true},  {"x.pdf", true},
      {"linked", true},      {"missing.pdf", false}, {"A.PDF", false}, {"~/a.pdf", false},
      {"sub\\c.pdf", false},  // no expansion of any kind: this names a file called "sub\c.pdf"
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    Result<std::vector<std::string>> got = Glob(c.pattern);
    if (c.exists) {
      ASSERT_TRUE(got.ok()) << got.error().Text();
      EXPECT_EQ(*got, std::vector<std::string>{c.pattern});
    } else {
      EXPECT_TRUE(got.error().SameAs(ErrFileNotExist()));
      EXPECT_EQ(got.error().Text(), "file does not exist");
    }
  }
}

TEST_F(GlobTest, AbsoluteRootsHomeAndVariables) {
  const std::string abs = dir_.string();
  const char* savedHome = std::getenv("HOME");
  const std::string home = savedHome ? savedHome : "";
  ::setenv("HOME", abs.c_str(), 1);
  ::setenv("PELKO_GLOB_ABS", ("\"" + abs + "/sub\"").c_str(), 1);
  ::setenv("PELKO_GLOB_REL", "(sub)", 1);
  ::unsetenv("PELKO_GLOB_UNSET");
  struct Case {
    std::string pattern;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {abs + "/sub/*.pdf", {abs + "/sub/c.pdf"}},
      {abs + "//sub/./**/*.pdf", {abs + "/sub/c.pdf", abs + "/sub/deep/d.Pdf"}},
      {"~/sub/*.pdf", {abs + "/sub/c.pdf"}},
      {"~\\*.txt", {abs + "/[x].txt", abs + "/notes.txt"}},
      {"$PELKO_GLOB_ABS/*.pdf", {abs + "/sub/c.pdf"}},
      {"$(PELKO_GLOB_ABS)/*.pdf", {abs + "/sub/c.pdf"}},
      {"$PELKO_GLOB_REL/*.pdf", {"sub/c.pdf"}},
      {"./$PELKO_GLOB_REL/**/*.pdf", {"sub/c.pdf", "sub/deep/d.Pdf"}},
      // An unset variable expands to nothing, leaving the rest relative.
      {"$PELKO_GLOB_UNSET/*.txt", {"[x].txt", "notes.txt"}},
      // One letter is not a variable name; "~" expands only as the first element.
      {"$A/*.pdf", {}},
      {"sub/~/*.pdf", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    Result<std::vector<std::string>> got = Glob(c.pattern);
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(Sorted(*got), Sorted(c.want));
  }
  if (savedHome) ::setenv("HOME", home.c_str(), 1);
}

TEST_F(GlobTest, UnreadableDirectoriesAreSkippedQuietly) {
  fs::create_directories("sub/locked");
  std::ofstream("sub/locked/e.pdf") << "x";
  fs::permissions("sub/locked", fs::perms::none);
  std::error_code err;
  if (fs::directory_iterator("sub/locked", err); !err) {
    fs::permissions("sub/locked", fs::perms::owner_all);
    GTEST_SKIP() << "this user (root) reads every directory";
  }
  Result<std::vector<std::string>> got = Glob("sub/**/*.pdf");
  fs::permissions("sub/locked", fs::perms::owner_all);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(Sorted(*got), (std::vector<std::string>{"sub/c.pdf", "sub/deep/d.Pdf"}));
}

TEST_F(GlobTest, GlobManyKeepsOrderAndRepeatsAndStopsAtTheFirstError) {
  Result<std::vector<std::string>> got = GlobMany({"a.pdf", "sub/*.pdf", "A.pdf*", "a.pdf"});
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, (std::vector<std::string>{"a.pdf", "sub/c.pdf", "a.pdf", "a.pdf"}));

  got = GlobMany({"*.pdf", "missing.pdf", "a.pdf"});
  EXPECT_TRUE(got.error().SameAs(ErrFileNotExist()));
  EXPECT_FALSE(got.has_value());

  got = GlobMany({});
  ASSERT_TRUE(got.ok());
  EXPECT_TRUE(got->empty());
}

// Enough directories that the walk spreads over its threads; every file is found exactly once.
TEST_F(GlobTest, WideTreeIsWalkedCompletelyOnce) {
  std::vector<std::string> want;
  for (int d = 0; d < 60; ++d) {
    for (int e = 0; e < 3; ++e) {
      fs::path dir = fs::path("wide") / ("d" + std::to_string(d)) / ("e" + std::to_string(e));
      fs::create_directories(dir);
      for (int f = 0; f < 4; ++f) {
        std::string name = (dir / ("f" + std::to_string(f) + (f % 2 ? ".PDF" : ".txt"))).string();
        std::ofstream(name) << "x";
        if (f % 2) want.push_back(name);
      }
    }
  }
  for (int run = 0; run < 20; ++run) {
    Result<std::vector<std::string>> got = Glob("wide/**/*.pdf");
    ASSERT_TRUE(got.ok());
    ASSERT_EQ(Sorted(*got), Sorted(want)) << "run " << run;
  }
}

}  // namespace
}  // namespace pelko
