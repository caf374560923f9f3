// Logging in and resolving credentials with the real pelko-e2e binary against the emulator: the
// progress line, the configuration file and its modes, the credentials messages, the console
// prompts on a pseudo-terminal (secret not echoed, Ctrl+C ends quietly), and a traffic log that
// never holds a secret or a token.

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "emulator_fixture.h"
#include "run_binary.h"
#include "test_files.h"

namespace pelko::e2e {
namespace {

namespace fs = std::filesystem;

// Each test starts the binary as a child process and judges it by its exit status, its output and
// the configuration file under the fixture's home directory. Plain runs go through Pelko or
// RunBinary, while LoginOnConsole gives the child a terminal of its own so that prompts and echo
// can be observed. The starting state is set through control() or by writing the configuration
// file beforehand. Cases looped over inside one test share one home directory, so a loop that
// needs a fresh start removes or rewrites the file itself.
const std::string kPelko = PELKO_E2E_BIN;
const std::string kLoginHint = "Please run 'pelko login' to connect to your account.";

class Login : public EmulatorTest {
 protected:
  // Built from home() on each call; the parent directory matters too, as tests check its mode and
  // remove it to get back to the state before any login.
  fs::path ConfigFile() const { return fs::path(home()) / ".pelko" / "config.yaml"; }
  // Only the arguments are set here, so a test that needs standard input or a working directory
  // fills RunOptions itself and calls RunBinary.
  RunResult Pelko(std::vector<std::string> args) {
    RunOptions options;
    options.args = std::move(args);
    return RunBinary(kPelko, options);
  }
};

TEST_F(Login, WithBothFlagsStoresTheFiveLineConfiguration) {
  RunResult r = Pelko({"login", "--client-id", "test-id", "--client-secret", "test-secret"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  // The progress line goes to standard error and standard output stays empty, so a caller that
  // captures output gets results only.
  EXPECT_EQ(r.err, "Logging in... [OK]\n");
  EXPECT_EQ(r.out, "");
  // The whole file is compared, which pins the order of the keys, the indentation and the final
  // line feed as well as the values.
  EXPECT_EQ(ReadFile(ConfigFile()),
            "credentials:\n- key: default\n  url: default\n  clientId: test-id\n"
            "  clientSecret: test-secret\n");
  // Both modes are compared exactly, so a directory or file that is stricter than this fails the
  // test just as a looser one does.
  EXPECT_EQ(FileMode(ConfigFile().parent_path()), 0700);
  EXPECT_EQ(FileMode(ConfigFile()), 0600);

  // The stored credentials serve the next command without flags.
  RunResult list = Pelko({"list", "classifiers"});
  EXPECT_EQ(list.exitStatus, 0) << list.err;
  EXPECT_EQ(list.out, "doctypes\n");
}

TEST_F(Login, DigitsOnlyCredentialsRoundTripAsText) {
  // Both values look like numbers: if the file were read back as numbers, 007 would become 7 and
  // no longer match the secret set here.
  ASSERT_TRUE(control().SetCredentials("12345", "007", 3600).ok());
  RunResult r = Pelko({"login", "-i", "12345", "-s", "007"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  // Login took its values from the flags, so only this second command shows that they survive
  // being written to the file and read again.
  RunResult list = Pelko({"list", "extractors"});
  EXPECT_EQ(list.exitStatus, 0) << list.err;
  EXPECT_EQ(list.out, "invoices\n");
}

TEST_F(Login, WrongSecretFailsAndLeavesTheFileUntouched) {
  // The old entry holds other credentials than the ones tried below, so a login that wrote the
  // file before its token request succeeded would be noticed.
  const std::string before =
      "credentials:\n- key: default\n  url: default\n  clientId: a\n"
      "  clientSecret: b\n";
  WriteFile(ConfigFile(), before);
  RunResult r = Pelko({"login", "--client-id", "test-id", "--client-secret", "wrong"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err,
            "Logging in... [FAILED]\nError: An error occurred when requesting an authentication "
            "token: Invalid client credentials.\n");
  EXPECT_EQ(ReadFile(ConfigFile()), before);
}

TEST_F(Login, NoConsoleForTheSecretFailsWithoutWriting) {
  RunOptions options;
  options.args = {"login"};
  // The first line answers the id prompt; the second offers a secret that must not be accepted,
  // because standard input is not a terminal.
  options.stdinBytes = "  my-id  \nsecret\n";
  RunResult r = RunBinary(kPelko, options);
  EXPECT_EQ(r.exitStatus, 1);
  // With no terminal to echo the typed line break, the second prompt follows the first on the same
  // line.
  EXPECT_EQ(r.out, "\nClient Id: Client Secret (not shown): ");
  EXPECT_EQ(r.err,
            "Logging in... [FAILED]\nError: cannot read the client secret: standard input is not a "
            "terminal (use --client-secret-stdin).\n");
  EXPECT_FALSE(fs::exists(ConfigFile()));
}

TEST_F(Login, CredentialsMessagesFromTheBinary) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::optional<std::string> config;  // nothing: no file
    // Compared with the start of standard error only, so a case may leave the end of a message
    // open.
    std::string wantErr;
  };
  // Stops after the inner "Error: ", which leaves the wording of the parser's own complaint free.
  const std::string load =
      "There was an error loading your configuration file. " + kLoginHint + " Error: ";
  // No value and an empty string are different cases: the first leaves no file, the second writes
  // one of zero bytes, and each has its own message. Where the first entry is incomplete the
  // second one is complete, so the expected failure also shows that a later entry does not stand
  // in for the first.
  std::vector<Case> cases = {
      {"only id",
       {"list", "classifiers", "--client-id", "x"},
       std::nullopt,
       "Error: You must either specify both --client-id and --client-secret, or neither.\n"},
      {"only secret",
       {"-s", "x", "list", "classifiers"},
       std::nullopt,
       "Error: You must either specify both --client-id and --client-secret, or neither.\n"},
      {"never logged in", {"list", "classifiers"}, std::nullopt, "Error: " + kLoginHint + "\n"},
      {"empty file",
       {"list", "classifiers"},
       "",
       "Error: Your configuration file does not contain any credentials. " + kLoginHint + "\n"},
      {"first entry incomplete",
       {"list", "classifiers"},
       "credentials:\n- key: a\n  clientId: x\n- key: b\n  clientId: y\n  clientSecret: z\n",
       "Error: Your configuration file does not contain valid credentials. " + kLoginHint + "\n"},
      {"credentials is a text", {"list", "classifiers"}, "credentials: oops\n", "Error: " + load},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what the previous case wrote; otherwise a case that expects no file would find the
    // one before it.
    fs::remove_all(ConfigFile().parent_path());
    if (c.config) {
      WriteFile(ConfigFile(), *c.config);
      // Owner-only, as login writes it: a file others can read adds a warning.
      ASSERT_EQ(chmod(ConfigFile().c_str(), 0600), 0);
    }
    RunResult r = Pelko(c.args);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.out, "");
    // If standard error is shorter than expected, substr returns all of it and the comparison
    // fails in the ordinary way.
    EXPECT_EQ(r.err.substr(0, c.wantErr.size()), c.wantErr) << r.err;
  }
  // Read once after the loop, so a token request made by any of the cases shows up here.
  auto counters = control().GetCounters();
  ASSERT_TRUE(counters.ok());
  EXPECT_EQ(counters->tokenRequests, 0) << "nothing is sent without usable credentials";
}

// A login on a pseudo-terminal: what the console showed and how it ended.
struct ConsoleRun {
  // Stays -1 when the fork fails, and is also -1 when a signal ended the program.
  int exitStatus = -1;
  // Holds standard output and standard error mixed, together with the terminal's echo of what was
  // typed.
  std::string screen;
};

// What to type once the screen shows `prompt` (and, for a secret, once echo is off, so the
// test does not type ahead of the program as no person could).
struct Keys {
  // Searched for in everything shown so far, not only in the newest output, so it must not match
  // text that appears before the moment meant.
  std::string prompt;
  std::string typed;
  bool echoOff = false;
};

// The terminal's settings can be queried from the primary side, so the test sees the mode the
// child has set. A failed query counts as echo still on, which keeps the caller waiting instead of
// typing.
bool EchoIsOff(int primary) {
  termios mode;
  return tcgetattr(primary, &mode) == 0 && (mode.c_lflag & ECHO) == 0;
}

// Runs login on a pseudo-terminal, typing each of `keys` at its prompt.
ConsoleRun LoginOnConsole(const std::vector<std::string>& args, const std::vector<Keys>& keys) {
  // execv takes pointers to non-const characters but does not change them. They point into kPelko
  // and args, which outlive the call, and the list must end with a null pointer.
  std::vector<char*> argv{const_cast<char*>(kPelko.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int primary = -1;
  // The child gets the new terminal as its standard streams and as its controlling terminal;
  // without the latter, a typed Ctrl+C could not become an interrupt signal.
  pid_t pid = forkpty(&primary, nullptr, nullptr, nullptr);
  if (pid == 0) {
    execv(kPelko.c_str(), argv.data());
    // Reached only if execv fails. _exit leaves without running the exit handlers or flushing the
    // buffers copied from the test process, and 127 is the shell's status for a command that
    // cannot be run.
    _exit(127);
  }
  ConsoleRun run;
  if (pid < 0) return run;
  // Index of the entry still to be typed; entries are used strictly in order, each one once.
  size_t next = 0;
  char buf[4096];
  // A program that never switches echo off fails the test instead of hanging it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    // Checked before poll blocks, because the prompt may have arrived with the previous read. For
    // a secret, seeing the prompt is not enough: typed before echo is off, the secret would appear
    // on the screen.
    if (next < keys.size() && run.screen.find(keys[next].prompt) != std::string::npos &&
        (!keys[next].echoOff || EchoIsOff(primary))) {
      const std::string& typed = keys[next].typed;
      if (write(primary, typed.data(), typed.size()) < 0) break;
      ++next;
    }
    pollfd p{primary, POLLIN, 0};
    // While waiting for echo to go off there may be nothing to read: look again soon.
    bool waitingForEcho = next < keys.size() && keys[next].echoOff &&
                          run.screen.find(keys[next].prompt) != std::string::npos;
    // Switching echo off sends no bytes, so poll cannot wake up for it; 10 ms rounds look again,
    // while ordinary output may take up to 20 seconds.
    int ready = poll(&p, 1, waitingForEcho ? 10 : 20000);
    // The deadline ends only the wait for echo; in the other state a single poll that times out
    // already leaves the loop.
    if (ready == 0 && waitingForEcho && std::chrono::steady_clock::now() < deadline) continue;
    if (ready <= 0) break;
    ssize_t n = read(primary, buf, sizeof buf);
    // On Linux, reading the primary side after the child has closed its end fails with an error
    // instead of returning 0, so a negative result is also the normal end.
    if (n <= 0) break;
    run.screen.append(buf, static_cast<size_t>(n));
  }
  // Closed before waiting: a child still sitting at a prompt is hung up on and can end, where
  // waitpid would otherwise block on it.
  close(primary);
  int status = 0;
  waitpid(pid, &status, 0);
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST_F(Login, PromptsOnTheConsoleWithoutEchoingTheSecret) {
  // The Enter key sends a carriage return, which the terminal's default settings turn into a line
  // feed for the program.
  ConsoleRun run = LoginOnConsole(
      {"login"}, {{"Client Id: ", "  test-id  \r"}, {"(not shown): ", "test-secret\r", true}});
  EXPECT_EQ(run.exitStatus, 0) << run.screen;
  // One space belongs to the prompt and two were typed, so the echoed line has three before the
  // id.
  EXPECT_NE(run.screen.find("Client Id:   test-id"), std::string::npos) << run.screen;
  // The screen includes error output too, so this covers the progress line and messages as well as
  // the echo.
  EXPECT_EQ(run.screen.find("test-secret"), std::string::npos) << run.screen;
  EXPECT_NE(run.screen.find("[OK]"), std::string::npos) << run.screen;
  EXPECT_NE(ReadFile(ConfigFile()).find("  clientId: test-id\n"), std::string::npos)
      << "the typed id is trimmed";
}

TEST_F(Login, CtrlCAtThePromptEndsQuietly) {
  // \x03 is the byte that Ctrl+C sends, typed only once echo is off and the program is therefore
  // at its secret prompt.
  ConsoleRun run = LoginOnConsole({"login", "-i", "test-id"}, {{"(not shown): ", "\x03", true}});
  // A program killed by the interrupt signal would give -1 here, so 0 means that it ended by
  // itself.
  EXPECT_EQ(run.exitStatus, 0) << run.screen;
  EXPECT_NE(run.screen.find("[FAILED]"), std::string::npos) << run.screen;
  EXPECT_EQ(run.screen.find("Error:"), std::string::npos) << run.screen;
  EXPECT_FALSE(fs::exists(ConfigFile()));
}

TEST_F(Login, ScriptedLoginWritesTheSameFileAsAnInteractiveOne) {
  ConsoleRun run = LoginOnConsole(
      {"login"}, {{"Client Id: ", "test-id\r"}, {"(not shown): ", "test-secret\r", true}});
  ASSERT_EQ(run.exitStatus, 0) << run.screen;
  const std::string interactive = ReadFile(ConfigFile());
  // Checked before use as the yardstick, since comparing with an empty or incomplete file would
  // prove little.
  ASSERT_NE(interactive.find("  clientSecret: test-secret\n"), std::string::npos) << interactive;

  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string input;
  };
  // In the third case the id loses its spaces and its carriage return, and the secret loses a
  // carriage return that no line feed follows. In the last case the second line is ignored.
  const Case cases[] = {
      {"id from -i, secret piped",
       {"login", "-i", "test-id", "--client-secret-stdin"},
       "test-secret\n"},
      {"id on the line before the secret",
       {"login", "--client-secret-stdin"},
       "test-id\ntest-secret\n"},
      {"carriage returns and no final line feed",
       {"login", "--client-secret-stdin"},
       "  test-id\r\ntest-secret\r"},
      {"only the first line is the secret",
       {"login", "-i", "test-id", "--client-secret-stdin"},
       "test-secret\nsomething else\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the file from the console login or from the previous case could pass for the
    // one this run should write.
    fs::remove_all(ConfigFile().parent_path());
    RunOptions options;
    options.args = c.args;
    options.stdinBytes = c.input;
    RunResult r = RunBinary(kPelko, options);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, "") << "no prompts";
    EXPECT_EQ(r.err, "Logging in... [OK]\n");
    EXPECT_EQ(ReadFile(ConfigFile()), interactive);
    EXPECT_EQ(FileMode(ConfigFile()), 0600);
  }
}

TEST_F(Login, ScriptedLoginFailuresLeaveNoFile) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string input;
    std::string wantErr;
  };
  // With only the id piped, that single line is used up as the id and the secret meets the end of
  // input. The secret given twice is refused although both values agree. The long line has 64 *
  // 1024 + 1 = 65537 characters before its line feed.
  const Case cases[] = {
      {"nothing piped",
       {"login", "-i", "test-id", "--client-secret-stdin"},
       "",
       "Error: cannot read the client secret: EOF.\n"},
      {"only the id piped",
       {"login", "--client-secret-stdin"},
       "test-id\n",
       "Error: cannot read the client secret: EOF.\n"},
      {"wrong secret",
       {"login", "-i", "test-id", "--client-secret-stdin"},
       "wrong\n",
       "Error: An error occurred when requesting an authentication token: Invalid client "
       "credentials.\n"},
      {"secret given twice",
       {"login", "-s", "test-secret", "--client-secret-stdin"},
       "test-secret\n",
       "Error: --client-secret and --client-secret-stdin cannot be used together.\n"},
      {"an id line longer than 64 KiB",
       {"login", "--client-secret-stdin"},
       std::string(64 * 1024 + 1, 'x') + "\ntest-secret\n",
       "Error: line too long.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.args = c.args;
    options.stdinBytes = c.input;
    RunResult r = RunBinary(kPelko, options);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.out, "");
    // The progress line comes first even when the flags themselves are at fault.
    EXPECT_EQ(r.err, "Logging in... [FAILED]\n" + c.wantErr);
    // No clean-up between cases is needed, because no case may leave a file behind.
    EXPECT_FALSE(fs::exists(ConfigFile()));
  }
}

// A command that reads the configuration file warns once, before anything else, when group or
// others may read or write it, and goes on.
TEST_F(Login, WarnsWhenOthersCanReachTheConfigurationFile) {
  WriteFile(ConfigFile(),
            "credentials:\n- key: default\n  url: default\n  clientId: test-id\n"
            "  clientSecret: test-secret\n");
  const std::string path = ConfigFile().string();
  const std::string warning =
      "Warning: " + path + " is readable by other users; run 'chmod 600 " + path + "'.\n";
  // One read or write bit for group or others is enough to warn, as 0640, 0604, 0620 and 0602 show
  // one at a time; the owner's bits alone, as in 0700, do not.
  const struct {
    int mode;
    bool warns;
  } modes[] = {{0600, false}, {0400, false}, {0700, false}, {0640, true}, {0604, true},
               {0620, true},  {0602, true},  {0644, true},  {0660, true}, {0666, true}};
  for (const auto& m : modes) {
    // Printed in decimal when a case fails, so mode 0640 appears as 416.
    SCOPED_TRACE(m.mode);
    ASSERT_EQ(chmod(ConfigFile().c_str(), static_cast<mode_t>(m.mode)), 0);
    RunResult r = Pelko({"list", "extractors"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, "invoices\n");
    // Full equality, so a second warning or any other message fails too.
    EXPECT_EQ(r.err, m.warns ? warning : "");
  }

  // The warning stands before a progress line; a command given both credentials flags does not
  // read the file and does not warn.
  RunResult deleted = Pelko({"delete", "extractor", "invoices"});
  EXPECT_EQ(deleted.exitStatus, 0) << deleted.err;
  // The file still has 0666, the last mode of the loop, which is why the warning is due here.
  EXPECT_EQ(deleted.err, warning + "Deleting extractor 'invoices'... [OK]\n");
  RunResult flags = Pelko({"list", "classifiers", "-i", "test-id", "-s", "test-secret"});
  EXPECT_EQ(flags.exitStatus, 0) << flags.err;
  EXPECT_EQ(flags.err, "");
  // Login replaces the file owner-only, so it has nothing to warn about.
  RunResult login = Pelko({"login", "-i", "test-id", "-s", "test-secret"});
  EXPECT_EQ(login.err, "Logging in... [OK]\n");
  EXPECT_EQ(FileMode(ConfigFile()), 0600);
}

// Every command that reads the credentials from the file warns, exactly once and first; help,
// login and doctor (which reports the mode on its own line) do not, and neither does a line that
// the command word's own checks refuse.
TEST_F(Login, EveryCommandReadingTheFileWarnsOnceBeforeAnythingElse) {
  const std::string credentials =
      "credentials:\n- key: default\n  url: default\n  clientId: test-id\n"
      "  clientSecret: test-secret\n";
  const std::string path = ConfigFile().string();
  const std::string warning =
      "Warning: " + path + " is readable by other users; run 'chmod 600 " + path + "'.\n";
  // A real input in the directory the commands run in, so those that name a.txt get as far as
  // processing it.
  WriteFile(fs::path(home()) / "a.txt", "Invoice Number: INV-1\n");
  using Words = std::vector<std::string>;
  // Many cases name files or resources that do not exist. The warning is due whether or not the
  // command succeeds, so the exit status is not checked.
  const struct Case {
    Words args;
    bool warns;
  } cases[] = {
      {{"list", "modules"}, true},
      {{"list", "classifiers"}, true},
      {{"list", "extractors"}, true},
      {{"list", "documents"}, true},
      {{"list", "read-profiles"}, true},
      {{"upload", "extractor", "x", "missing.fpxlc"}, true},
      {{"upload", "classifier", "x", "missing.clf"}, true},
      {{"delete", "extractor", "nothing"}, true},
      {{"delete", "classifier", "nothing"}, true},
      {{"delete", "document", "--all"}, true},
      {{"delete", "read-profile", "nothing"}, true},
      {{"create", "classifier", "x", "missing.zip"}, true},
      {{"create", "extractor", "from-modules", "x", "m1"}, true},
      {{"create", "extractor", "from-template", "x", "missing.json"}, true},
      {{"create", "extractor-template", "m1"}, true},
      {{"create", "document", "a.txt"}, true},
      {{"create", "read-profile", "p"}, true},
      {{"read", "a.txt"}, true},
      {{"extract", "invoices", "a.txt"}, true},
      {{"classify", "doctypes", "a.txt"}, true},
      {{"redact", "with-extractor", "invoices", "a.txt"}, true},
      // The sub-command's own check comes after its group's.
      {{"redact", "with-extractor", "invoices"}, true},
      {{"cleanup"}, true},
      {{"read", "--workers", "99", "a.txt"}, false},
      {{"help"}, false},
      {{"help", "read"}, false},
      {{"doctor"}, false},
      {{"login", "-i", "test-id", "--client-secret-stdin"}, false},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& word : c.args) line += " " + word;
    SCOPED_TRACE(line);
    // Written anew and loosened for each case, because the login case replaces the file and its
    // mode.
    WriteFile(ConfigFile(), credentials);
    ASSERT_EQ(chmod(ConfigFile().c_str(), 0644), 0);
    RunOptions options;
    options.args = c.args;
    options.workDir = home();
    // Every run is given this line, but only the login case has the flag that asks for it.
    options.stdinBytes = "test-secret\n";
    RunResult r = RunBinary(kPelko, options);
    EXPECT_FALSE(r.timedOut);
    if (c.warns) {
      EXPECT_EQ(r.err.substr(0, warning.size()), warning) << r.err;
      // The search starts at position 1 to step over the warning at position 0, so any hit is a
      // second one.
      EXPECT_EQ(r.err.find("Warning: ", 1), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err.find("Warning: "), std::string::npos) << r.err;
    }
  }
}

}  // namespace
}  // namespace pelko::e2e
