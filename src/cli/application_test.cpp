/*
 * Pins down which result a command line yields when several are possible, and what reaches each
 * stream. The tables feed word lists to `RunOn`, which splits the returned error into an exit
 * status or a text, and compare that with the streams and with the log of validators and actions
 * in `v.ran`. `WithPreAction` adds a `delete` command and a `--version` flag whose hooks speak
 * before help and parse errors. Each table case builds its own application, because stored values
 * and written output carry over from one run to the next.
 */
#include "cli/application.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "testing/test_application.h"

namespace pelko::cli {
namespace {

using Words = std::vector<std::string>;

// A command whose pre-action checks its own record, as the delete-document check does.
struct WithPreAction : TestApplication {
  std::vector<std::string> ids;
  bool all = false;
  bool versionShown = false;

  WithPreAction() {
    Command& del = app.AddCommand("delete", "Delete documents.");
    del.Arg("ID", "The IDs.").Bind(&ids);
    del.Flag("all", "Delete all documents.").Bind(&all);
    del.PreAction([this] {
      // The two sides are equal in both bad cases: neither IDs nor --all (true == true), or both
      // together (false == false). With `a --all`, `ids.empty()` and `!all` are both false, so the
      // hook refuses.
      if (ids.empty() == !all) return Error::New("Please specify either --all or the IDs.");
      return Error();
    });
    del.Action([this] { return Ran("delete"); });
    app.Flag("version", "Show the application version.").Bind(&versionShown).PreAction([this] {
      // The hook runs whenever the flag was given, --no-version included, so it has to look at the
      // value.
      if (!versionShown) return Error();
      out << "1.2.3\n";
      return Exit(0);
    });
  }
};

// What a run came to; an exit status leaves `error` empty, and a successful action leaves both
// fields empty.
struct Outcome {
  std::optional<int> exit;  // set when help or a hook asked to end the process
  std::string error;        // the error text otherwise
};

Outcome RunOn(TestApplication& t, const Words& words) {
  Error err = t.Run(words);
  if (auto status = ExitStatusOf(err)) return {status, ""};
  return {std::nullopt, err.Text()};
}

// Parse stops beat help, and help beats value errors, surplus words and missing pieces. In
// {"read", "-f", "doc", "--help", "a"} the error from -f is kept aside while help is written, and
// Exit(0) is returned before that error is looked at.
TEST(Application, Precedence) {
  const struct Case {
    const char* name;
    Words words;
    std::optional<int> exit;
    std::string error;
    std::string errStartsWith;  // the start of what went to standard error
  } cases[] = {
      {"no words: top-level help", {}, 0, "", "usage: tool [<flags>] <command> [<args> ...]\n"},
      {"only flags: top-level help", {"-i", "x"}, 0, "", "usage: tool [<flags>] <command>"},
      {"help wins over a missing argument",
       {"read", "--help"},
       0,
       "",
       "usage: tool read [<flags>]"},
      {"help wins over a missing sub-command",
       {"redact", "--help"},
       0,
       "",
       "usage: tool redact [<flags>] <command> [<args> ...]"},
      {"help wins over a value that cannot be set",
       {"read", "-f", "doc", "--help", "a"},
       0,
       "",
       "usage: tool read"},
      {"help wins over a failing setter", {"--log-http", "bad", "--help"}, 0, "", "usage: tool "},
      {"help wins over a repeated flag", {"read", "-p", "-p", "--help"}, 0, "", "usage: tool read"},
      {"help wins over a surplus word",
       {"create", "read-profile", "n", "x", "--help"},
       0,
       "",
       "usage: tool create read-profile [<flags>] <name>"},
      {"help wins over a missing required flag",
       {"login", "--help"},
       0,
       "",
       "usage: tool login [<flags>] --token=token"},
      {"help before the command word",
       {"--help", "redact", "with"},
       0,
       "",
       "usage: tool redact with-extractor <extractor-name> <files>..."},
      {"unknown flag wins over help",
       {"read", "--help", "--bogus"},
       std::nullopt,
       "unknown long flag '--bogus'",
       ""},
      {"unknown flag before help",
       {"--bogus", "--help"},
       std::nullopt,
       "unknown long flag '--bogus'",
       ""},
      {"unknown command word wins over help",
       {"--help", "lst"},
       std::nullopt,
       "expected command but got \"lst\"",
       ""},
      {"flag without value wins over help",
       {"--help", "read", "-o"},
       std::nullopt,
       "expected argument for flag '-o'",
       ""},
      {"help command", {"help", "redact"}, 0, "", "usage: tool redact [<flags>] <command>"},
      {"help command on a nested command",
       {"help", "redact", "with"},
       0,
       "",
       "usage: tool redact with-extractor"},
      {"help command alone", {"help"}, 0, "", "usage: tool [<flags>] <command>"},
      {"help command with an unknown word",
       {"help", "lst"},
       1,
       "",
       "tool: error: expected command but got \"lst\"\n"},
      {"help command with a word below a leaf",
       {"help", "read", "x"},
       1,
       "",
       "tool: error: unexpected x\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestApplication t;
    Outcome o = RunOn(t, c.words);
    EXPECT_EQ(o.exit, c.exit);
    EXPECT_EQ(o.error, c.error);
    // Only the beginning is compared, so the listing below the usage line can change without
    // touching the table. Output shorter than the expected start still fails, since substr stops
    // at its end.
    EXPECT_EQ(t.err.str().substr(0, c.errStartsWith.size()), c.errStartsWith);
    // An empty expected start would match anything, so silence is checked on its own.
    if (c.errStartsWith.empty()) {
      EXPECT_EQ(t.err.str(), "");
    }
    // No case gets as far as a logged validator or action; help or an error ends the run earlier.
    EXPECT_TRUE(t.v.ran.empty());
  }
}

// The `delete` hook sees whatever was stored before the parse stopped. For {"delete", "--bogus",
// "a"} no ID has been read when the unknown flag ends the walk, so the hook's complaint comes
// first; with "a" ahead of --bogus the hook passes and the parse error is returned.
TEST(Application, PreActions) {
  const struct Case {
    const char* name;
    Words words;
    std::optional<int> exit;
    std::string error;
    std::string out;
  } cases[] = {
      {"command check wins over help",
       {"delete", "--help"},
       std::nullopt,
       "Please specify either --all or the IDs.",
       ""},
      {"command check wins over a later parse error",
       {"delete", "--bogus", "a"},
       std::nullopt,
       "Please specify either --all or the IDs.",
       ""},
      {"command check sees values read before the error",
       {"delete", "a", "--all", "--bogus"},
       std::nullopt,
       "Please specify either --all or the IDs.",
       ""},
      {"passing check lets the parse error through",
       {"delete", "a", "--bogus"},
       std::nullopt,
       "unknown long flag '--bogus'",
       ""},
      {"passing check lets help through", {"delete", "--all", "--help"}, 0, "", ""},
      {"check of a command not on the line does not run",
       {"--bogus", "delete"},
       std::nullopt,
       "unknown long flag '--bogus'",
       ""},
      {"version wins over a missing sub-command", {"--version", "redact"}, 0, "", "1.2.3\n"},
      {"version wins over help", {"--help", "--version"}, 0, "", "1.2.3\n"},
      {"version without a command", {"--version"}, 0, "", "1.2.3\n"},
      {"negated version does nothing", {"--no-version"}, 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WithPreAction t;
    Outcome o = RunOn(t, c.words);
    EXPECT_EQ(o.exit, c.exit);
    EXPECT_EQ(o.error, c.error);
    EXPECT_EQ(t.out.str(), c.out);
    EXPECT_TRUE(t.v.ran.empty());
  }
}

TEST(Application, ValidatorsRunFromTheTopAfterRequiredChecksAndBeforeTheAction) {
  TestApplication t;
  EXPECT_EQ(t.Run({"redact", "with", "e", "a"}).Text(), "");
  // The group's validator is logged although its sub-command was the one selected, and it comes
  // before the action.
  EXPECT_EQ(t.v.ran, (std::vector<std::string>{"validate redact", "redact with-extractor"}));

  // A separate application, so that the empty log shows the required check came before the
  // validator.
  TestApplication missing;
  EXPECT_EQ(missing.Run({"redact", "with", "e"}).Text(), "required argument 'files' not provided");
  EXPECT_TRUE(missing.v.ran.empty());
}

TEST(Application, FailingValidatorStopsTheAction) {
  TestApplication t;
  Error refused =
      Error::New("The --progress / -p option can only be used when redirecting stdout.");
  Command& extra = t.app.AddCommand("extra", "Extra.");
  extra.Validate([&] { return refused; });
  // The action is needed even though it must not run: without one, `extra` would count as a group
  // and be refused before its validator.
  extra.Action([&] { return t.Ran("extra"); });
  Error err = t.Run({"extra"});
  EXPECT_TRUE(err.SameAs(refused));
  EXPECT_TRUE(t.v.ran.empty());
}

TEST(Application, ActionErrorIsReturnedUnchanged) {
  TestApplication t;
  Error failure = Error::Wrap(Error::New("connection refused"), "extraction failed");
  Command& fails = t.app.AddCommand("fails", "Fails.");
  fails.Action([&] { return failure; });
  EXPECT_TRUE(t.Run({"fails"}).SameAs(failure));
}

// Each flag is given alone, yet its own output wins over the top-level help that a line without a
// command would get.
TEST(Application, HiddenExtrasWriteTheirOutputAndExitZero) {
  const struct Case {
    const char* flag;
    std::string outContains;
    std::string errContains;
  } cases[] = {
      {"--help-long", "",
       "  redact with-extractor <extractor-name> <files>...\n"
       "    Use fields from an extractor to define areas to redact.\n"},
      {"--help-man", ".SS \"\\fBredact with\\-extractor <extractor\\-name> <files>...\\fR\"\n", ""},
      {"--completion-script-bash", "complete -o default -F _tool_bash_autocomplete tool\n", ""},
      {"--completion-script-zsh", "#compdef tool\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    TestApplication t;
    Outcome o = RunOn(t, {c.flag});
    EXPECT_EQ(o.exit, 0);
    EXPECT_NE(t.out.str().find(c.outContains), std::string::npos) << t.out.str();
    EXPECT_NE(t.err.str().find(c.errContains), std::string::npos) << t.err.str();
  }
}

TEST(Application, AddingAGroupAgainJoinsTheOneAlreadyThere) {
  TestApplication t;
  Command& redact = t.app.AddCommand("redact", "Another help that is not taken.");
  redact.AddCommand("with-template", "Use a template.").Action([&] {
    return t.Ran("redact with-template");
  });

  // `AddCommand` hands back the existing node, so its address and help are those of the first
  // declaration.
  EXPECT_EQ(&redact, t.app.FindCommand("redact"));
  EXPECT_EQ(redact.help(), "Perform data redaction on a file or set of files.");
  EXPECT_EQ(std::count_if(t.app.commands().begin(), t.app.commands().end(),
                          [](const auto& c) { return c->name() == "redact"; }),
            1);
  // Both sub-commands are reachable, and the group's flags serve the one added later.
  ASSERT_FALSE(t.Run({"redact", "with-template", "-m"}));
  ASSERT_FALSE(t.Run({"redact", "with", "e", "f"}));
  // Both runs share one application, so the log holds them in sequence, each with the group's
  // validator before the action.
  EXPECT_EQ(t.v.ran, (Words{"validate redact", "redact with-template", "validate redact",
                            "redact with-extractor"}));
  // Only the first line gave -m; the second run leaves the variable alone, since an absent flag
  // without a default is not stored.
  EXPECT_TRUE(t.v.multi);

  RunOn(t, {"--help"});
  const std::string help = t.err.str();
  // Sub-commands appear in the order they were added, so the late `with-template` follows
  // `with-extractor` but stays inside the group, ahead of `create`.
  EXPECT_NE(help.find("  redact [<flags>]\n    with-extractor <extractor-name> <files>...\n"
                      "    with-template\n  create\n"),
            std::string::npos)
      << help;
}

TEST(Application, CompletionFlagPrintsCandidatesOnePerLine) {
  TestApplication t;
  Outcome o = RunOn(t, {"--completion-bash", "re"});
  EXPECT_EQ(o.exit, 0);
  // The flag itself is taken out before completion, which leaves `re` as the start of a command
  // word.
  EXPECT_EQ(t.out.str(), "read\nredact\n");
}

TEST(Application, ExitStatusOfOtherErrorsIsNothing) {
  EXPECT_EQ(ExitStatusOf(Error()), std::nullopt);
  // The same text as Exit(0) gives, but without the payload type, so it is not taken for an exit
  // request.
  EXPECT_EQ(ExitStatusOf(Error::New("exit status 0")), std::nullopt);
  EXPECT_EQ(ExitStatusOf(Exit(3)), 3);
}

}  // namespace
}  // namespace pelko::cli
