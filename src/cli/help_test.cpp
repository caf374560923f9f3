/*
 * Checks the help output at two levels. Some tests run a whole command line through a
 * TestApplication and look at what it wrote to its error stream, so they cover parsing, path
 * selection and layout together; the others call FlagColumn, WriteTwoColumns and Wrap directly
 * with small inputs. Expected text is spelled out blank by blank, so a small change of the layout
 * breaks it. The two flag blocks are shared because pages below the application repeat its flags
 * before the group's own.
 */
#include "cli/help.h"

#include <gtest/gtest.h>

#include <sstream>

#include "testing/test_application.h"

namespace pelko::cli {
namespace {

// The longest entry, "-s, --client-secret=secret", has 26 columns, so help starts after 2 + 26 + 2
// = 30 columns and has 50 left. The first line of --log-http fills exactly 50, which sends "a
// file." to the next one.
const char kGlobalFlags[] =
    "Flags:\n"
    "  -i, --client-id=id          Client ID\n"
    "  -s, --client-secret=secret  Client secret\n"
    "      --log-http=file         Log HTTP requests and responses as they happen, to\n"
    "                              a file.\n"
    "      --verbose               Show the application version.\n";

// Follows kGlobalFlags with no blank line between, as both belong to one table. Its longest entry
// has 22 columns, fewer than the 26 above, so the help column does not move.
const char kOutputFlags[] =
    "  -m, --multiple-files        Write results output to multiple files with the\n"
    "                              same basename as the input\n"
    "  -o, --output-file=file      Write all results to the specified file\n"
    "  -p, --progress              Show a progress bar (only for use with -o or -m).\n";

// The result of Run is dropped, so a test that uses this sees a failure only through the text.
std::string HelpFor(const std::vector<std::string>& words) {
  TestApplication t;
  (void)t.Run(words);
  return t.err.str();
}

TEST(Help, TopLevel) {
  // No words at all select the application itself. The list shows a required flag after login and
  // an optional repeatable argument after help, both made by Summary.
  EXPECT_EQ(HelpFor({}), std::string("usage: tool [<flags>] <command> [<args> ...]\n"
                                     "\n"
                                     "tool - a small application to test the command-line "
                                     "parser with.\n"
                                     "\n") +
                             kGlobalFlags +
                             "\n"
                             "Commands:\n"
                             "  help [<command>...]\n"
                             "  read [<flags>] <files>...\n"
                             "  redact [<flags>]\n"
                             "    with-extractor <extractor-name> <files>...\n"
                             "  create\n"
                             "    extractor\n"
                             "      from-modules <module-ids>...\n"
                             "    read-profile [<flags>] <name>\n"
                             "  login [<flags>] --token=token\n"
                             "  upload\n"
                             "\n");
}

TEST(Help, Group) {
  // Under Commands the group is named without its flags, and its sub-command has depth 2, hence
  // four blanks.
  EXPECT_EQ(HelpFor({"redact", "--help"}),
            std::string("usage: tool redact [<flags>] <command> [<args> ...]\n"
                        "\n"
                        "Perform data redaction on a file or set of files.\n"
                        "\n") +
                kGlobalFlags + kOutputFlags +
                "\n"
                "Commands:\n"
                "  redact\n"
                "    with-extractor <extractor-name> <files>...\n"
                "\n");
}

TEST(Help, NestedGroupListsItsCommandsAtTheirDepth) {
  std::string help = HelpFor({"help", "create", "extractor"});
  // Only the Commands block is looked for. from-modules has depth 3 and so six blanks, although
  // the full path of its parent is printed with two.
  EXPECT_NE(help.find("Commands:\n"
                      "  create extractor\n"
                      "      from-modules <module-ids>...\n"
                      "\n"),
            std::string::npos)
      << help;
}

TEST(Help, LeafWithArguments) {
  // The alias "with" comes out as the full name. The usage line has no "[<flags>]" because Summary
  // looks at the command's own flags, while the Flags block also lists inherited ones.
  EXPECT_EQ(HelpFor({"redact", "with", "--help"}),
            std::string("usage: tool redact with-extractor <extractor-name> <files>...\n"
                        "\n"
                        "Use fields from an extractor to define areas to redact.\n"
                        "\n") +
                kGlobalFlags + kOutputFlags +
                "\n"
                "Args:\n"
                "  <extractor-name>  The name of the extractor to use.\n"
                "  <files>           The files to read.\n"
                "\n");
}

TEST(Help, FlagColumn) {
  Command cmd("cmd", "", nullptr);
  // The value flags can all bind to one string because nothing is parsed here. The flag left
  // without Bind is the boolean case.
  std::string text;
  const struct Case {
    const char* name;
    // The command holds its flags through pointers, so this reference stays good while later rows
    // add more flags.
    Flag& flag;
    bool haveShort;
    std::string column;
  } cases[] = {
      {"short and placeholder", cmd.Flag("client-id", "").Short('i').PlaceHolder("id").Bind(&text),
       true, "-i, --client-id=id"},
      {"no short among shorts", cmd.Flag("log-http", "").PlaceHolder("file").Bind(&text), true,
       "    --log-http=file"},
      {"no short, none in the list", cmd.Flag("log-http", "").PlaceHolder("file").Bind(&text),
       false, "--log-http=file"},
      {"boolean has no value", cmd.Flag("progress", "").Short('p'), true, "-p, --progress"},
      {"default as placeholder", cmd.Flag("format", "").Default("txt").Bind(&text), false,
       "--format=txt"},
      {"name in capitals without either", cmd.Flag("read-profile", "").Default("").Bind(&text),
       false, "--read-profile=READ-PROFILE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FlagColumn(c.flag, c.haveShort), c.column);
  }
}

TEST(Help, TwoColumns) {
  std::ostringstream out;
  // The second entry has 31 columns, past the limit, so it does not widen the left column.
  // "--short" with 7 sets it: right texts start after 2 + 7 + 2 = 11 columns and have 69. The
  // empty text of "--bare" must leave no trailing blanks.
  WriteTwoColumns(out,
                  {{"--short", "Short help."},
                   {"--a-flag-name-of-thirty-columns",
                    "Goes below its entry and is wrapped at the "
                    "eightieth column like any other help text."},
                   {"--bare", ""}},
                  2);
  EXPECT_EQ(out.str(),
            "  --short  Short help.\n"
            "  --a-flag-name-of-thirty-columns\n"
            "           Goes below its entry and is wrapped at the eightieth column like any\n"
            "           other help text.\n"
            "  --bare\n");
}

TEST(Help, Wrap) {
  // The widths sit on the boundary: "aaa bbb" is exactly 7 columns and stays whole, "aaa bbbb" is
  // 8 and splits. The accented text has 5 columns but 9 bytes in UTF-8, so counting bytes would
  // split it.
  const struct Case {
    const char* name;
    std::string text;
    size_t width;
    std::vector<std::string> lines;
  } cases[] = {
      {"exact fit", "aaa bbb", 7, {"aaa bbb"}},
      {"one over", "aaa bbbb", 7, {"aaa", "bbbb"}},
      {"long word stands alone", "a bbbbbbbbbb c", 5, {"a", "bbbbbbbbbb", "c"}},
      {"blanks collapse and trail off", "a  b ", 10, {"a b"}},
      {"line feeds are kept", "a\nb", 10, {"a", "b"}},
      {"a multi-byte letter is one column",
       "\u00e9\u00e9\u00e9 \u00e9",
       5,
       {"\u00e9\u00e9\u00e9 \u00e9"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Wrap(c.text, c.width), c.lines);
  }
}

}  // namespace
}  // namespace pelko::cli
