/*
 * Runs whole command lines through a TestApplication and checks the error text, the bound values
 * and the hooks that ran. One table covers the syntax rules: each row gives either an error or a
 * check on the values, and the loop after it insists that a failed line runs no hook. The ArgsFile
 * fixture covers "@file" words with real files in a temporary directory. Every line runs on an
 * application of its own, so the values of one case cannot leak into the next.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "testing/temp_dir.h"
#include "testing/test_application.h"

namespace pelko::cli {
namespace {

using Words = std::vector<std::string>;
using Strings = std::vector<std::string>;

// One command line and its outcome. `check` is called only if `error` is empty, so rows that
// expect an error leave it null; calling an empty std::function would throw.
struct SyntaxCase {
  const char* name;
  Words words;
  std::string error;  // empty: the line parses and the action runs
  std::function<void(const TestValues&)> check;
};

TEST(Parse, SyntaxRules) {
  const SyntaxCase cases[] = {
      {"long value as next word",
       {"read", "--format", "pdf", "a"},
       "",
       [](auto& v) { EXPECT_EQ(v.format, "pdf"); }},
      {"long value after equals",
       {"read", "--format=kldoc", "a"},
       "",
       [](auto& v) { EXPECT_EQ(v.format, "kldoc"); }},
      {"value after equals keeps further equals",
       {"read", "-o", "x", "--client-id=a=b", "f"},
       "",
       [](auto& v) { EXPECT_EQ(v.clientId, "a=b"); }},
      {"default when absent",
       {"read", "a"},
       "",
       [](auto& v) {
         // No flag names either value, so both are defaults. That color starts out true is what
         // gives the --no-color and --color=false rows their meaning.
         EXPECT_EQ(v.format, "txt");
         EXPECT_TRUE(v.color);
       }},
      {"boolean long flag",
       {"read", "--progress", "a"},
       "",
       [](auto& v) { EXPECT_TRUE(v.progress); }},
      {"no- prefix sets a boolean false",
       {"read", "--no-color", "a"},
       "",
       [](auto& v) { EXPECT_FALSE(v.color); }},
      {"boolean with explicit value",
       {"read", "--color=false", "a"},
       "",
       [](auto& v) { EXPECT_FALSE(v.color); }},
      {"short value as next word",
       {"read", "-f", "pdf", "a"},
       "",
       [](auto& v) { EXPECT_EQ(v.format, "pdf"); }},
      {"short value joined",
       {"read", "-fpdf", "a"},
       "",
       [](auto& v) { EXPECT_EQ(v.format, "pdf"); }},
      {"joined booleans",
       {"read", "-mp", "a"},
       "",
       [](auto& v) {
         // One word sets two flags: `m` and `p` are booleans, so the walk goes on to the next
         // letter after each.
         EXPECT_TRUE(v.multi);
         EXPECT_TRUE(v.progress);
       }},
      {"joined booleans then a value flag and its next word",
       {"read", "-mpo", "out", "a"},
       "",
       [](auto& v) {
         // `o` is the last letter of its word, so its value is the next word and only "a" is left
         // as a file.
         EXPECT_TRUE(v.multi && v.progress);
         EXPECT_EQ(v.output, "out");
         EXPECT_EQ(v.files, Strings{"a"});
       }},
      {"joined booleans then a value flag with joined value",
       {"read", "-mpoout", "a"},
       "",
       [](auto& v) { EXPECT_EQ(v.output, "out"); }},
      {"dash alone is a plain word",
       {"read", "-o", "-", "-"},
       "",
       [](auto& v) {
         // The first "-" is the value of -o and the second is a file. Neither is read as a flag,
         // because that takes at least two characters.
         EXPECT_EQ(v.output, "-");
         EXPECT_EQ(v.files, Strings{"-"});
       }},
      {"application flag before the command",
       {"-i", "x", "read", "a"},
       "",
       [](auto& v) { EXPECT_EQ(v.clientId, "x"); }},
      {"application flag between arguments",
       {"read", "a", "--client-id", "x", "b"},
       "",
       [](auto& v) {
         // The flag and its value are taken from between the files without ending the repeatable
         // argument, so "b" still joins "a".
         EXPECT_EQ(v.clientId, "x");
         EXPECT_EQ(v.files, (Strings{"a", "b"}));
       }},
      {"group flag after the group word",
       {"redact", "-o", "out", "with-extractor", "e", "a"},
       "",
       [](auto& v) { EXPECT_EQ(v.output, "out"); }},
      {"group flag after the sub-command",
       {"redact", "with-extractor", "-o", "out", "e", "a"},
       "",
       [](auto& v) {
         // -o belongs to the group and is found by searching the path back from the sub-command.
         // It uses up no argument, so "e" still fills the first one.
         EXPECT_EQ(v.output, "out");
         EXPECT_EQ(v.name, "e");
       }},
      {"alias selects the command",
       {"redact", "with", "e", "a", "b"},
       "",
       [](auto& v) {
         // "e" goes to the first argument, so the repeatable one starts at "a".
         EXPECT_EQ(v.files, (Strings{"a", "b"}));
         // The hook is logged under the command's full name although the line used the alias.
         EXPECT_EQ(v.ran.back(), "redact with-extractor");
       }},
      {"double dash ends flags",
       {"read", "--", "-m", "--x", "@f"},
       "",
       [](auto& v) {
         // Before "--" these words would be a short flag, a long flag and a file to expand. After
         // it they are stored as typed, and no file is opened.
         EXPECT_EQ(v.files, (Strings{"-m", "--x", "@f"}));
         EXPECT_FALSE(v.multi);
       }},
      {"double dash before the command words",
       {"--", "read", "-a"},
       "",
       [](auto& v) { EXPECT_EQ(v.files, Strings{"-a"}); }},
      {"repeatable flag keeps every value in order",
       {"create", "read-profile", "-l", "eng", "--language=deu", "-leng", "n"},
       "",
       [](auto& v) {
         // A short flag with a next word, a long one with an equals sign and a short one with a
         // joined value all feed one list. The second "eng" stays, so duplicates are not dropped.
         EXPECT_EQ(v.languages, (Strings{"eng", "deu", "eng"}));
       }},
      {"command flag before its word is unknown",
       {"--format", "pdf", "read", "a"},
       "unknown long flag '--format'",
       nullptr},
      {"unknown long flag", {"read", "a", "--bogus"}, "unknown long flag '--bogus'", nullptr},
      {"unknown long flag with a value", {"--bogus=1"}, "unknown long flag '--bogus'", nullptr},
      {"no- prefix on a value flag",
       {"read", "--no-format", "a"},
       "unknown long flag '--no-format'",
       nullptr},
      {"unknown short flag", {"read", "-x", "a"}, "unknown short flag '-x'", nullptr},
      {"unknown short flag inside a cluster",
       {"read", "-mxp", "a"},
       "unknown short flag '-x'",
       nullptr},
      {"flag without its value at the end",
       {"read", "a", "-o"},
       "expected argument for flag '-o'",
       nullptr},
      {"long flag followed by another flag",
       {"read", "--output-file", "--progress", "a"},
       "expected argument for flag '--output-file'",
       nullptr},
      {"non-repeatable flag twice",
       {"read", "-o", "a", "--output-file", "b", "x"},
       "flag 'output-file' cannot be repeated",
       nullptr},
      {"boolean twice",
       {"read", "-p", "--no-progress", "x"},
       "flag 'progress' cannot be repeated",
       nullptr},
      {"value outside the set",
       {"read", "--format", "doc", "a"},
       "enum value must be one of pdf,kldoc,txt, got 'doc'",
       nullptr},
      {"setter failure",
       {"--log-http", "bad", "read", "a"},
       "open bad: permission denied",
       nullptr},
      {"unknown command word", {"lst"}, "expected command but got \"lst\"", nullptr},
      {"unknown command word is quoted with escapes",
       {"say \"hi\"\n"},
       "expected command but got \"say \\\"hi\\\"\\n\"",
       nullptr},
      {"unknown sub-command",
       {"create", "extractor", "from"},
       "expected command but got \"from\"",
       nullptr},
      {"group without sub-command",
       {"redact", "-m"},
       "must select a subcommand of 'redact'",
       nullptr},
      {"nested group names its full path",
       {"create", "extractor"},
       "must select a subcommand of 'create extractor'",
       nullptr},
      {"group without sub-commands yet",
       {"upload"},
       "must select a subcommand of 'upload'",
       nullptr},
      {"word below a group without sub-commands",
       {"upload", "x"},
       "expected command but got \"x\"",
       nullptr},
      {"missing required argument", {"read"}, "required argument 'files' not provided", nullptr},
      {"first missing required argument",
       {"redact", "with"},
       "required argument 'extractor-name' not provided",
       nullptr},
      {"second missing required argument",
       {"redact", "with", "e"},
       "required argument 'files' not provided",
       nullptr},
      {"missing required flag", {"login"}, "required flag --token not provided", nullptr},
      {"required flag given",
       {"login", "--token", "t"},
       "",
       [](auto& v) { EXPECT_EQ(v.token, "t"); }},
      {"surplus word", {"create", "read-profile", "n", "extra"}, "unexpected extra", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestApplication t;
    Error err = t.Run(c.words);
    // A successful run gives an empty text, so this one comparison serves both kinds of rows.
    EXPECT_EQ(err.Text(), c.error);
    if (c.error.empty()) {
      // Fatal, because a check may call back() on `ran`, which needs at least one entry. It ends
      // the whole test, so the rows after it are then not run.
      ASSERT_FALSE(t.v.ran.empty());
      c.check(t.v);
    } else {
      // An error must leave no effects. This matters most for rows whose command word was fine,
      // such as a missing required argument or a repeated flag.
      EXPECT_TRUE(t.v.ran.empty()) << "a hook ran despite " << c.error;
    }
    // Run hands the error back and prints nothing, and none of these lines may bring up the help
    // text either.
    EXPECT_EQ(t.err.str(), "");
  }
}

// Makes argument files for the tests below. googletest builds a new fixture, and with it a new
// TempDir, for each test.
class ArgsFile : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = temp_.path(); }

  // Returns the full path, ready to be put after "@" on a command line.
  std::string Write(const std::string& name, const std::string& text) {
    auto path = dir_ / name;
    // Binary mode keeps "\r\n" and "\n" as given on every platform. The stream is a temporary, so
    // it is flushed and closed at the end of this statement, before the parser opens the file.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  TempDir temp_{"pelko-args-"};
  std::filesystem::path dir_;
};

TEST_F(ArgsFile, WordsReplaceTheArgumentInPlace) {
  // Each line is one word: the "#" line is dropped, the carriage return is cut off, and the blank
  // in "secret id" does not split it. The empty line counts as an empty word, while the line feed
  // that ends it adds no further one.
  std::string path = Write("args", "# the command\r\nread\n--client-id\r\nsecret id\n\n");
  TestApplication t;
  // -p comes after the file but is a flag of read, so it is known only because the file's "read"
  // has already extended the path.
  EXPECT_EQ(t.Run({"@" + path, "-p", "last"}).Text(), "");
  EXPECT_EQ(t.v.clientId, "secret id");
  EXPECT_TRUE(t.v.progress);
  // The empty word from the file is a file name of its own and keeps its place before "last".
  EXPECT_EQ(t.v.files, (Strings{"", "last"}));
}

TEST_F(ArgsFile, ServesAsAFlagValue) {
  std::string path = Write("value", "from-file\n");
  TestApplication t;
  // The value of a flag is expanded like a plain word: the file's single word becomes the output,
  // and "a" remains for the files.
  EXPECT_EQ(t.Run({"read", "-o", "@" + path, "a"}).Text(), "");
  EXPECT_EQ(t.v.output, "from-file");
}

TEST_F(ArgsFile, WordsFromAFileAreNotExpandedAgain) {
  // The inner file exists and could be read, so a second expansion would not fail but show up as
  // "read" among the files.
  std::string inner = Write("inner", "read\n");
  std::string outer = Write("outer", "read\n@" + inner + "\n");
  TestApplication t;
  EXPECT_EQ(t.Run({"@" + outer}).Text(), "");
  // The word keeps its "@" and is stored as typed.
  EXPECT_EQ(t.v.files, Strings{"@" + inner});
}

TEST_F(ArgsFile, Failures) {
  // Nothing creates this file, so opening it must fail.
  std::string missing = (dir_ / "missing").string();
  // A directory stands in for the unreadable file: it exists, so the message speaks of reading and
  // not of opening. A bare "@" has the same message as a word and as a flag value, since both are
  // expanded by the same code.
  struct Case {
    const char* name;
    Words words;
    std::string error;
  } cases[] = {
      {"missing file",
       {"read", "@" + missing},
       "failed to open arguments file \"" + missing + "\": no such file or directory"},
      {"unreadable file",
       {"@" + dir_.string()},
       "failed to read arguments from \"" + dir_.string() + "\": is a directory"},
      {"no path", {"read", "@"}, "expected @ file to expand arguments from"},
      {"no path as a flag value", {"read", "-o", "@"}, "expected @ file to expand arguments from"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestApplication t;
    EXPECT_EQ(t.Run(c.words).Text(), c.error);
    // Some lines select read before the bad word comes, and its hook must still not run.
    EXPECT_TRUE(t.v.ran.empty());
  }
}

}  // namespace
}  // namespace pelko::cli
