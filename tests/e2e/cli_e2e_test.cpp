// The real pelko binary: command lines against their exit status, standard output and standard
// error; help, argument files, the --log-http file, shell completion and the man page.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "base/version.h"
#include "run_binary.h"
#include "testing/temp_dir.h"

namespace pelko::e2e {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

const std::string kPelko = PELKO_BIN;

// Ends with the blank line after the description, so kGlobalFlags can be appended directly to form
// the start of the top-level help. The std::string comes first so that + concatenates with the
// domain macro.
const std::string kTopUsage = std::string(
                                  "usage: pelko [<flags>] <command> [<args> ...]\n"
                                  "\n"
                                  "pelko - the official command line client for ") +
                              PELKO_DOMAIN + ".\n\n";

// Compared byte for byte, so column alignment, the wrapped --log-http row and the closing blank
// line all matter. Group help and the cleanup help contain the same block, so a new global flag
// has to be added here once.
const std::string kGlobalFlags =
    "Flags:\n"
    "  -i, --client-id=id          Client ID\n"
    "  -s, --client-secret=secret  Client secret\n"
    "      --log-http=file         Log HTTP requests and responses as they happen, to\n"
    "                              a file.\n"
    "      --version               Show the application version.\n"
    "\n";

class CliE2e : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = temp_.path(); }
  // The scratch directory is both the working directory and HOME: relative names such as "new.log"
  // resolve inside it, and so does whatever pelko looks up through HOME.
  RunResult Pelko(const Words& args) {
    RunOptions options;
    options.args = args;
    options.workDir = dir_.string();
    options.env["HOME"] = dir_.string();
    return RunBinary(kPelko, options);
  }

  std::string Write(const std::string& name, const std::string& text) {
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and the file closed before pelko opens it. Binary mode keeps the bytes as given, and an
    // existing file is replaced.
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }

  TempDir temp_{"pelko-cli-e2e-"};
  fs::path dir_;
};

TEST_F(CliE2e, NoWordsPrintsTopLevelHelp) {
  RunResult r = Pelko({});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, "");
  // Has to be an ASSERT: the next line cuts at this same offset, and substr throws when the output
  // is shorter than that.
  ASSERT_EQ(r.err.substr(0, kTopUsage.size() + kGlobalFlags.size()), kTopUsage + kGlobalFlags);
  std::string commands = r.err.substr(kTopUsage.size() + kGlobalFlags.size());
  // rfind with position 0 can match only at the very start, which makes it a prefix test.
  EXPECT_EQ(commands.rfind("Commands:\n  help [<command>...]\n", 0), 0u) << commands;
  size_t last = 0;
  // The newlines around each name require a whole line indented by two spaces, so the word "list"
  // inside a description does not count. Every match must lie beyond the one before it, which
  // fixes the order of the groups.
  for (const char* group : {"\n  list\n", "\n  upload\n", "\n  delete\n", "\n  create\n"}) {
    size_t at = commands.find(group);
    ASSERT_NE(at, std::string::npos) << group;
    EXPECT_GT(at, last) << group << " out of order";
    last = at;
  }
  EXPECT_EQ(commands.substr(commands.size() - 2), "\n\n");
}

// Help goes to standard error even when the status is 0, while the version and completion
// candidates go to standard output; each row checks both streams, so text on the wrong one fails.
// An unknown word after "help" is reported with a "pelko: error:" prefix and no closing full stop,
// unlike the "Error: " lines.
TEST_F(CliE2e, CommandLines) {
  const std::string version = std::string(Version) + "\n";
  const struct Case {
    const char* name;
    Words args;
    int status;
    std::string out;
    std::string err;  // exact, or a prefix when it ends in "..."
  } cases[] = {
      {"unknown command", {"lst"}, 1, "", "Error: expected command but got \"lst\".\n"},
      {"group without sub-command",
       {"list"},
       1,
       "",
       "Error: must select a subcommand of 'list'.\n"},
      {"version wins over a missing sub-command", {"--version", "list"}, 0, version, ""},
      {"version alone", {"--version"}, 0, version, ""},
      {"version after a command word", {"delete", "--version"}, 0, version, ""},
      {"unknown long flag", {"--bogus"}, 1, "", "Error: unknown long flag '--bogus'.\n"},
      {"unknown short flag", {"create", "-x"}, 1, "", "Error: unknown short flag '-x'.\n"},
      {"flag without value",
       {"list", "--client-id"},
       1,
       "",
       "Error: expected argument for flag '--client-id'.\n"},
      {"flag given twice",
       {"-i", "a", "--client-id=b", "list"},
       1,
       "",
       "Error: flag 'client-id' cannot be repeated.\n"},
      {"help on a group",
       {"list", "--help"},
       0,
       "",
       "usage: pelko list <command> [<args> ...]\n\nList pelko resources.\n\n" + kGlobalFlags +
           "Commands:\n  list\n..."},
      {"help command",
       {"help", "create"},
       0,
       "",
       "usage: pelko create <command> [<args> ...]\n\nCreate pelko resources.\n\n..."},
      {"help command without a word", {"help"}, 0, "", kTopUsage + "..."},
      {"help command with an unknown word",
       {"help", "lst"},
       1,
       "",
       "pelko: error: expected command but got \"lst\"\n"},
      {"completion of the first word",
       {"--completion-bash", ""},
       0,
       "help\nlist\nupload\ndelete\ncreate\n...",
       ""},
      {"completion of a flag",
       {"--completion-bash", "list", "--cl"},
       0,
       "--client-id\n--client-secret\n",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = Pelko(c.args);
    EXPECT_EQ(r.exitStatus, c.status);
    auto matches = [](const std::string& got, const std::string& want) {
      // The size check comes first because size() - 3 would wrap around for the many empty
      // expectations. Those then fall through to exact equality, so "" means no output at all,
      // whereas kTopUsage + "..." accepts any text that begins with kTopUsage.
      if (want.size() >= 3 && want.substr(want.size() - 3) == "...") {
        return got.rfind(want.substr(0, want.size() - 3), 0) == 0;
      }
      return got == want;
    };
    EXPECT_TRUE(matches(r.out, c.out)) << "stdout: " << r.out;
    EXPECT_TRUE(matches(r.err, c.err)) << "stderr: " << r.err;
  }
}

TEST_F(CliE2e, ArgumentsFile) {
  // The first line is a comment that must not become a word; only --version may take effect,
  // giving the same output as typing it.
  std::string args = Write("args", "# print the version\n--version\n");
  RunResult r = Pelko({"@" + args});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, std::string(Version) + "\n");
  EXPECT_EQ(r.err, "");

  std::string missing = (dir_ / "missing").string();
  // "list" alone would fail for its missing sub-command, so this message shows that the unreadable
  // arguments file is reported first.
  r = Pelko({"list", "@" + missing});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: failed to open arguments file \"" + missing +
                       "\": no such file or directory.\n");
}

TEST_F(CliE2e, LogHttpFileIsCreatedOrEmptiedEvenWhenTheCommandFails) {
  Write("old.log", "previous run\n");
  // One name does not exist yet and the other holds 13 bytes; both must end up as empty files.
  for (const char* name : {"new.log", "old.log"}) {
    SCOPED_TRACE(name);
    RunResult r = Pelko({"--log-http", name, "list"});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, "Error: must select a subcommand of 'list'.\n");
    // An ASSERT because fs::file_size throws when the file is missing.
    ASSERT_TRUE(fs::exists(dir_ / name));
    EXPECT_EQ(fs::file_size(dir_ / name), 0u);
  }

  // The failed open replaces the sub-command error seen above, so the log is opened before that
  // check. The message repeats the path as typed, not an absolute one.
  RunResult r = Pelko({"--log-http", "no/such/dir.log", "list"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err, "Error: open no/such/dir.log: no such file or directory.\n");
}

// Sources the generated script in a real bash and asks it to complete `line`.
std::string BashComplete(const std::string& words, int cword) {
  // `words` is pasted unquoted into the array, so bash splits it: "-i x cr" gives pelko, -i, x, cr
  // at indexes 0 to 3, and cword 3 completes "cr". The `complete -p` line makes the registration
  // the first line of the result. With no replies printf still prints one newline, hence the "\n"
  // expected for "zzz".
  std::string script =
      "eval \"$(\"$PELKO\" --completion-script-bash)\"\n"
      "complete -p pelko\n"
      "COMP_WORDS=(\"$PELKO\" " +
      words +
      ")\n"
      "COMP_CWORD=" +
      std::to_string(cword) +
      "\n"
      "_pelko_bash_autocomplete\n"
      "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
  RunOptions options;
  // These flags keep the machine's own bash start-up files from changing the result.
  options.args = {"--norc", "--noprofile", "-c", script};
  options.env["PELKO"] = kPelko;
  RunResult r = RunBinary("/bin/bash", options);
  // EXPECT, not ASSERT: a failed ASSERT returns without a value, which does not compile in a
  // function returning a string.
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.err, "");
  return r.out;
}

TEST_F(CliE2e, BashCompletionScript) {
  const std::string registered = "complete -o default -F _pelko_bash_autocomplete pelko\n";
  const struct Case {
    const char* name;
    std::string words;
    int cword;
    std::string replies;
  } cases[] = {
      {"command prefix", "li", 1, "list\n"},
      {"command after a flag and its value", "-i x cr", 3, "create\n"},
      {"flags", "list --ver", 2, "--version\n"},
      {"nothing matches", "zzz", 1, "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BashComplete(c.words, c.cword), registered + c.replies);
  }
}

TEST_F(CliE2e, ManPageRendersWithoutWarnings) {
  RunResult man = Pelko({"--help-man"});
  ASSERT_EQ(man.exitStatus, 0);
  EXPECT_EQ(man.err, "");

  RunOptions check;
  // -ww turns on all of groff's warnings and -z drops the formatted page, so the run yields only
  // diagnostics. They need not change the exit status, which is why standard error must be empty
  // too.
  check.args = {"-man", "-ww", "-Tutf8", "-z"};
  check.stdinBytes = man.out;
  RunResult warnings = RunBinary("/usr/bin/groff", check);
  EXPECT_EQ(warnings.exitStatus, 0);
  EXPECT_EQ(warnings.err, "");

  RunOptions render;
  // -P hands -cbou to the terminal output driver, which then writes neither escape sequences nor
  // overstruck bold and underlining. Without it the plain searches below would miss highlighted
  // words.
  render.args = {"-man", "-Tascii", "-P-cbou"};
  render.stdinBytes = man.out;
  RunResult text = RunBinary("/usr/bin/groff", render);
  EXPECT_NE(text.out.find("-i, --client-id=id"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("help [<command>...]"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("NAME\n       pelko - the official command line client for "),
            std::string::npos)
      << text.out;
  // The sections that follow the commands, in the usual order, each with its entries.
  const std::pair<const char*, const char*> sections[] = {
      {"\nFILES\n", "~/.pelko/config.yaml"},
      {"\nENVIRONMENT\n", "XDG_STATE_HOME"},
      {"\nEXIT STATUS\n", "Error: "},
  };
  size_t at = text.out.find("\nCOMMANDS\n");
  ASSERT_NE(at, std::string::npos) << text.out;
  for (const auto& [title, entry] : sections) {
    SCOPED_TRACE(title);
    // Searching from the previous title makes a section that comes too early count as missing.
    size_t found = text.out.find(title, at);
    ASSERT_NE(found, std::string::npos) << text.out;
    EXPECT_NE(text.out.find(entry, found), std::string::npos);
    at = found;
  }
}

TEST_F(CliE2e, ListFormatIsInHelpAndManPage) {
  // Searched for inside the help rather than compared with all of it, so the five commands may
  // differ elsewhere but must share this row, wrapping included.
  const std::string flag =
      "  -f, --format=table          The output format. Allowed values: table, json,\n"
      "                              jsonl, csv [default: table].\n";
  for (const char* command :
       {"modules", "classifiers", "extractors", "documents", "read-profiles"}) {
    SCOPED_TRACE(command);
    RunResult help = Pelko({"help", "list", command});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.err.rfind("usage: pelko list " + std::string(command) + " [<flags>]\n", 0), 0u)
        << help.err;
    EXPECT_NE(help.err.find(flag), std::string::npos) << help.err;
  }
  RunOptions render;
  render.args = {"-man", "-Tascii", "-P-cbou"};
  render.stdinBytes = Pelko({"--help-man"}).out;
  RunResult text = RunBinary("/usr/bin/groff", render);
  EXPECT_NE(text.out.find("list documents [<flags>]"), std::string::npos) << text.out;
}

TEST_F(CliE2e, CleanupCommandIsInHelpCompletionAndManPage) {
  const std::string about = "Delete the temporary documents that earlier runs left behind.\n";
  RunResult top = Pelko({"--help"});
  EXPECT_EQ(top.exitStatus, 0);
  EXPECT_NE(top.err.find("\n  cleanup\n"), std::string::npos) << top.err;
  RunResult help = Pelko({"help", "cleanup"});
  EXPECT_EQ(help.exitStatus, 0);
  // Exact equality: the usage line has no "[<flags>]" and only the global flags follow, so giving
  // cleanup a flag of its own changes this expectation.
  EXPECT_EQ(help.err, "usage: pelko cleanup\n\n" + about + "\n" + kGlobalFlags);

  // "cl" is shared with classify, so both are offered; "clea" leaves a single reply after the
  // registration line.
  EXPECT_EQ(Pelko({"--completion-bash", "cl"}).out, "classify\ncleanup\n");
  EXPECT_EQ(BashComplete("clea", 1),
            "complete -o default -F _pelko_bash_autocomplete pelko\ncleanup\n");

  RunOptions render;
  render.args = {"-man", "-Tascii", "-P-cbou"};
  render.stdinBytes = Pelko({"--help-man"}).out;
  RunResult text = RunBinary("/usr/bin/groff", render);
  EXPECT_NE(text.out.find("cleanup"), std::string::npos) << text.out;
  // Found only while groff keeps the sentence on one output line; a longer description could wrap
  // and would need a shorter search text.
  EXPECT_NE(text.out.find("Delete the temporary documents that earlier runs left behind."),
            std::string::npos)
      << text.out;
}

// Only test builds read an endpoint from the environment: the product's executable does not even
// hold the variable's name, which the e2e build's does (so the search is of the right kind).
TEST(BuiltEndpoint, OnlyTheTestBuildHoldsTheEndpointVariable) {
  auto holds = [](const std::string& binary, const std::string& text) {
    std::ifstream in(binary, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An unreadable file yields an empty string that contains nothing, which would let the check
    // for absence pass without having looked at the binary.
    EXPECT_FALSE(bytes.empty()) << binary;
    return bytes.find(text) != std::string::npos;
  };
  EXPECT_FALSE(holds(kPelko, "PELKO_TEST_API_URL"));
  EXPECT_TRUE(holds(PELKO_E2E_BIN, "PELKO_TEST_API_URL"));
}

}  // namespace
}  // namespace pelko::e2e
