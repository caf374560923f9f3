// pelko.exe (the Windows build's pelko-e2e.exe) under wine against the Linux emulator: the
// configuration under %USERPROFILE%, names with "\" in the results, outputs whole or absent,
// the reports of -k, the ledger after a killed run, Ctrl+C, a proxy from the environment, and
// HTTPS against the system's certificate store. Wine hides HOME from Windows programs, so pelko
// finds its home directory through USERPROFILE, as on Windows; that profile is the wine
// prefix's own, so these tests take turns and empty it before each one.

#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "base/version.h"
#include "emulator_fixture.h"
#include "run_binary.h"
#include "test_files.h"

namespace pelko::e2e {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;
using nlohmann::json;

constexpr int kPort = PELKO_WINE_E2E_PORT;
constexpr int kTlsPort = PELKO_WINE_E2E_PORT + 1;
constexpr int kProxyPort = PELKO_WINE_E2E_PORT + 2;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? "" : v;
}

// The wine prefix's profile directory of this user: C:\users\NAME.
fs::path Profile() {
  const passwd* pw = ::getpwuid(::getuid());
  return fs::path(Env("WINEPREFIX")) / "drive_c" / "users" / (pw != nullptr ? pw->pw_name : "");
}

// Files whose names mark a temporary output (".NAME.pelko-XXXXXX.tmp") anywhere under `dir`.
std::vector<std::string> TemporaryOutputs(const fs::path& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec)) {
    std::string name = e.path().filename().string();
    if (name.find(".pelko-") != std::string::npos) found.push_back(name);
  }
  return found;
}

class WineE2e : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto started = Emulator::Start({kPort, false, {}});
    if (started.ok()) {
      emulator_ = std::move(*started);
    } else {
      startFailure_ = started.error().Text();
    }
  }
  static void TearDownTestSuite() {
    if (emulator_) {
      EXPECT_FALSE(emulator_->Stop());
    }
    emulator_.reset();
  }

  void SetUp() override {
    ASSERT_FALSE(Env("WINEPREFIX").empty()) << "WINEPREFIX names the prefix the tests run in";
    ASSERT_TRUE(emulator_) << "the emulator did not start: " << startFailure_;
    ASSERT_FALSE(control().Reset());
    std::error_code ec;
    fs::remove_all(Profile() / ".pelko", ec);
    fs::remove_all(Profile() / "AppData" / "Local" / "pelko", ec);
    work_ = fs::temp_directory_path() / ("pelko-wine-" + std::to_string(::getpid()));
    fs::remove_all(work_, ec);
    fs::create_directories(work_ / "sub");
    WriteFile(work_ / "a.txt", ReadFile(fs::path(PELKO_SAMPLES_DIR) / "invoice-01.txt"));
    WriteFile(work_ / "sub" / "b.txt", "RECEIPT\nInvoice Number: INV-7\nTotal Amount: 12.50\n");
    WriteFile(work_ / "bad.txt", "UNREADABLE SCAN\n");
  }

  void TearDown() override {
    std::error_code ec;
    fs::remove_all(work_, ec);
  }

  EmulatorControl& control() { return emulator_->control(); }

  // pelko-e2e.exe with `args` in the work directory.
  RunResult Pelko(const Words& args, RunOptions options = {},
                  const std::string& exe = PELKO_WINE_E2E_BIN) {
    options.args.insert(options.args.begin(), exe);
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.env["WINEDEBUG"] = "-all";
    if (options.workDir.empty()) options.workDir = work_.string();
    return RunBinary(PELKO_WINE64, options);
  }

  // Logs in through standard input, so the configuration file holds the credentials.
  void Login() {
    RunOptions options;
    options.stdinBytes = "test-secret\n";
    RunResult r = Pelko({"login", "--client-id", "test-id", "--client-secret-stdin"}, options);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
  }

  long DocumentsHeldOnceIdle() {
    auto counters = control().WaitForCounters([](const Counters& c) { return c.inFlight == 0; });
    EXPECT_TRUE(counters.ok()) << counters.error().Text();
    return counters.ok() ? counters->documentsHeld : -1;
  }

  fs::path work_;
  static std::unique_ptr<Emulator> emulator_;
  static std::string startFailure_;
};

std::unique_ptr<Emulator> WineE2e::emulator_;
std::string WineE2e::startFailure_;

// A run on a console: wine gives a program whose standard streams are a terminal a Windows
// console over it. How the run ended and the screen's text, without the terminal sequences with
// which wine draws it (blanks, too, are drawn as cursor moves).
struct ConsoleRun {
  int exitStatus = -1;
  std::string screen;
};

std::string WithoutTerminalSequences(const std::string& drawn) {
  static const std::regex sequence(R"(\x1b(\[[0-9;?]*[A-Za-z@]|\][^\x07]*\x07|[=>]))");
  return std::regex_replace(drawn, sequence, "");
}

// Runs `exe` (pelko-e2e.exe unless named) with `args` in `dir` on a pseudo-terminal and types
// `typed` once the screen shows `prompt` (no blanks in it). Wine's console reads the terminal's
// keys as UTF-8 under a UTF-8 locale.
ConsoleRun OnConsole(const fs::path& dir, const Words& args, const std::string& prompt,
                     const std::string& typed, const std::string& exe = PELKO_WINE_E2E_BIN) {
  std::vector<std::string> words = {PELKO_WINE64, exe};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int primary = -1;
  pid_t pid = ::forkpty(&primary, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::setenv("WINEDEBUG", "-all", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::execv(PELKO_WINE64, argv.data());
    ::_exit(127);
  }
  ConsoleRun run;
  if (pid < 0) return run;
  bool sent = false;
  std::string drawn;
  char buf[4096];
  for (;;) {
    if (!sent && WithoutTerminalSequences(drawn).find(prompt) != std::string::npos) {
      // As a person would, not at once: wine's console keeps the terminal raw throughout and
      // echoes what is typed before pelko switches echo off, with no sign outside when it has.
      std::this_thread::sleep_for(std::chrono::seconds(1));
      sent = ::write(primary, typed.data(), typed.size()) == ssize_t(typed.size());
    }
    pollfd p{primary, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0) break;
    ssize_t n = ::read(primary, buf, sizeof buf);
    if (n <= 0) break;
    drawn.append(buf, static_cast<size_t>(n));
  }
  run.screen = WithoutTerminalSequences(drawn);
  ::close(primary);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST_F(WineE2e, VersionIsTheProgramsOwn) {
  RunResult r = Pelko({"--version"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, std::string(Version) + "\n");
}

TEST_F(WineE2e, LoginKeepsTheCredentialsUnderTheUserProfile) {
  Login();
  std::string config = ReadFile(Profile() / ".pelko" / "config.yaml");
  EXPECT_NE(config.find("test-id"), std::string::npos) << config;
  EXPECT_NE(config.find("test-secret"), std::string::npos) << config;
  RunResult list = Pelko({"list", "extractors"});
  EXPECT_EQ(list.exitStatus, 0) << list.err;
  EXPECT_NE(list.out.find("invoices"), std::string::npos) << list.out;
}

// The console is read as UTF-16, so a secret beyond ASCII (one character outside the BMP, a
// surrogate pair there) reaches the service as the same UTF-8 as on Linux; it is never shown.
TEST_F(WineE2e, SecretTypedOnTheConsoleArrivesAsUtf8WithoutEcho) {
  const std::string secret = "p\xc3\xa4ss \xe2\x82\xac\xf0\x9f\x94\x91";  // "päss €🔑"
  ASSERT_FALSE(control().SetCredentials("test-id", secret, 3600));
  ConsoleRun run = OnConsole(work_, {"login", "--client-id", "test-id"}, "shown):", secret + "\r");
  EXPECT_EQ(run.exitStatus, 0) << run.screen;
  EXPECT_NE(run.screen.find("[OK]"), std::string::npos) << run.screen;
  EXPECT_EQ(run.screen.find("\xe2\x82\xac"), std::string::npos) << run.screen;
  EXPECT_EQ(run.screen.find("ss"), std::string::npos) << run.screen;
  const std::string config = ReadFile(Profile() / ".pelko" / "config.yaml");
  // Quoted for its blank.
  EXPECT_NE(config.find("clientSecret: \"" + secret + "\"\n"), std::string::npos) << config;
}

TEST_F(WineE2e, CtrlCAtTheSecretPromptEndsQuietly) {
  ConsoleRun run = OnConsole(work_, {"login", "--client-id", "test-id"}, "shown):", "\x03");
  EXPECT_EQ(run.exitStatus, 0) << run.screen;
  EXPECT_NE(run.screen.find("[FAILED]"), std::string::npos) << run.screen;
  EXPECT_EQ(run.screen.find("Error:"), std::string::npos) << run.screen;
  EXPECT_FALSE(fs::exists(Profile() / ".pelko" / "config.yaml"));
}

// A console in an East Asian code page shows characters of ambiguous width two columns wide,
// so a table's columns leave them two; any other code page one. The table goes to a file, while
// the code page is the console's that cmd's chcp sets.
TEST_F(WineE2e, AmbiguousCharactersTakeTwoColumnsOnAnEastAsianConsole) {
  Login();
  auto preloaded = control().Preload(
      {{"documents",
        {{{"id", "\u03b1\u03b2"}, {"content", "x"}}, {{"id", "ab"}, {"content", "x"}}}}});
  ASSERT_TRUE(preloaded.ok()) << preloaded.error().Text();
  std::string exe = "Z:" PELKO_WINE_E2E_BIN;
  std::replace(exe.begin(), exe.end(), '/', '\\');
  struct Case {
    std::string codePage;
    std::string header;  // the ID column as wide as its widest cell, then two blanks
    std::string greek;
    std::string latin;
  } cases[] = {
      {"932", "  ID    Size", "  \u03b1\u03b2     1", "  ab       1"},
      {"437", "  ID  Size", "  \u03b1\u03b2     1", "  ab     1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    fs::remove(work_ / "list.txt");
    ConsoleRun run = OnConsole(
        work_, {"/c", "chcp " + c.codePage + " >nul & " + exe + " list documents > list.txt"}, "",
        "", "cmd");
    ASSERT_EQ(run.exitStatus, 0) << run.screen;
    const std::string out = ReadFile(work_ / "list.txt");
    EXPECT_NE(out.find(c.header), std::string::npos) << out;
    EXPECT_NE(out.find(c.greek + "  "), std::string::npos) << out;
    EXPECT_NE(out.find(c.latin + "  "), std::string::npos) << out;
  }
}

TEST_F(WineE2e, ResultsNameTheFilesWithBackslashes) {
  Login();
  struct Case {
    Words args;
    std::string name;  // as the output writes "sub\b.txt"
  } cases[] = {
      {{"extract", "-f", "csv", "invoices"}, "sub\\b.txt,INV-7"},
      {{"extract", "-f", "json", "invoices"}, "\"filename\": \"sub\\\\b.txt\""},
      {{"classify", "-f", "csv", "doctypes"}, "\nsub\\b.txt,"},
      {{"classify", "-f", "json", "doctypes"}, "\"filename\": \"sub\\\\b.txt\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[2]);
    Words args = c.args;
    args.push_back("sub\\b.txt");
    RunResult r = Pelko(args);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_NE(r.out.find(c.name), std::string::npos) << r.out;
  }
  // Names beyond ASCII reach the program whole, from the command line and from the walk.
  WriteFile(work_ / "sub" / "caf\xc3\xa9.txt", "Invoice Number: INV-9\n");
  RunResult named = Pelko({"extract", "-f", "csv", "invoices", "sub\\caf\xc3\xa9.txt"});
  EXPECT_EQ(named.exitStatus, 0) << named.err;
  EXPECT_NE(named.out.find("sub\\caf\xc3\xa9.txt,INV-9"), std::string::npos) << named.out;
  // A pattern with "\" separators walks the directory.
  RunResult walked = Pelko({"extract", "-f", "csv", "invoices", "sub\\*.txt"});
  EXPECT_EQ(walked.exitStatus, 0) << walked.err;
  EXPECT_NE(walked.out.find("sub\\b.txt,INV-7"), std::string::npos) << walked.out;
  EXPECT_NE(walked.out.find("sub\\caf\xc3\xa9.txt,INV-9"), std::string::npos) << walked.out;
  EXPECT_EQ(DocumentsHeldOnceIdle(), 0);
}

TEST_F(WineE2e, OutputsBesideTheInputsAreWholeOrAbsent) {
  Login();
  RunResult read = Pelko({"read", "-m", "a.txt", "sub\\b.txt"});
  EXPECT_EQ(read.exitStatus, 0) << read.err;
  EXPECT_NE(ReadFile(work_ / "a.ocr.txt").find("INVOICE"), std::string::npos);
  EXPECT_NE(ReadFile(work_ / "sub" / "b.ocr.txt").find("RECEIPT"), std::string::npos);

  RunResult redact =
      Pelko({"redact", "-m", "-k", "with-extractor", "invoices", "a.txt", "bad.txt"});
  EXPECT_EQ(redact.exitStatus, 1) << redact.err;
  std::vector<std::string> pdfs;
  for (const auto& e : fs::directory_iterator(work_)) {
    if (e.path().extension() == ".pdf") pdfs.push_back(e.path().filename().string());
  }
  ASSERT_EQ(pdfs.size(), 1u) << "only the good file's redaction is written";
  EXPECT_TRUE(pdfs[0].starts_with("a")) << pdfs[0];
  EXPECT_TRUE(ReadFile(work_ / pdfs[0]).starts_with("%PDF")) << pdfs[0];
  EXPECT_EQ(TemporaryOutputs(work_), std::vector<std::string>{});
  EXPECT_EQ(DocumentsHeldOnceIdle(), 0);
}

// Answers larger than memory holds (1 MiB) arrive straight into their outputs' files, and come
// out whole: each -m output and the -o file.
TEST_F(WineE2e, LargeResultsArriveWholeInTheirOutputs) {
  Login();
  std::string body;
  for (int i = 0; body.size() < (3u << 20); ++i) body += "line " + std::to_string(i) + "\n";
  const std::string bom = "\xEF\xBB\xBF";
  for (int i = 0; i < 3; ++i) {
    WriteFile(work_ / "big" / ("scan" + std::to_string(i) + ".txt"), std::to_string(i) + body);
  }
  RunResult each = Pelko({"read", "-m", "big\\scan0.txt", "big\\scan1.txt", "big\\scan2.txt"});
  ASSERT_EQ(each.exitStatus, 0) << each.err;
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(ReadFile(work_ / "big" / ("scan" + std::to_string(i) + ".ocr.txt")) ==
                bom + std::to_string(i) + body)
        << "result " << i << " differs from its file";
  }
  RunResult one = Pelko({"read", "-o", "big\\all.txt", "big\\scan1.txt"});
  ASSERT_EQ(one.exitStatus, 0) << one.err;
  EXPECT_TRUE(ReadFile(work_ / "big" / "all.txt") == bom + "1" + body);
  EXPECT_EQ(TemporaryOutputs(work_ / "big"), std::vector<std::string>{});
  EXPECT_EQ(DocumentsHeldOnceIdle(), 0);
}

TEST_F(WineE2e, KeepGoingFinishesTheOthersAndWritesTheReports) {
  Login();
  RunResult r =
      Pelko({"extract", "-k", "-f", "csv", "-o", "out.csv", "--failed-list", "failed.txt",
             "--summary-json", "summary.json", "invoices", "a.txt", "bad.txt", "sub\\b.txt"});
  EXPECT_EQ(r.exitStatus, 1) << r.err;
  std::string csv = ReadFile(work_ / "out.csv");
  EXPECT_NE(csv.find("a.txt,INV-0042"), std::string::npos) << csv;
  EXPECT_NE(csv.find("sub\\b.txt,INV-7"), std::string::npos) << csv;
  EXPECT_EQ(ReadFile(work_ / "failed.txt"), "bad.txt\n");
  json summary = json::parse(ReadFile(work_ / "summary.json"), nullptr, false);
  ASSERT_FALSE(summary.is_discarded()) << ReadFile(work_ / "summary.json");
  EXPECT_NE(summary.dump().find("bad.txt"), std::string::npos) << summary.dump();
  EXPECT_EQ(DocumentsHeldOnceIdle(), 0);
}

TEST_F(WineE2e, RedirectsAreFollowedAndCredentialsStayWithTheirOrigin) {
  Login();
  struct Case {
    std::string location;
    bool authorised;  // the second request still carries the token
  } cases[] = {
      {"http://localhost:" + std::to_string(kPort) + "/extractors", true},
      {"/extractors", true},
      {"http://127.0.0.1:" + std::to_string(kPort) + "/extractors", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    ASSERT_FALSE(control().Reset(true));
    ScriptedAnswer moved;
    moved.method = "GET";
    moved.path = "/extractors";
    moved.status = 302;
    moved.headers = {{"Location", c.location}};
    moved.body = "moved";
    ASSERT_FALSE(control().Script(moved));
    RunResult r = Pelko({"list", "extractors"});
    auto log = control().RequestLog();
    ASSERT_TRUE(log.ok()) << log.error().Text();
    std::vector<LoggedRequest> gets;
    for (const LoggedRequest& l : *log) {
      if (l.path == "/extractors") gets.push_back(l);
    }
    ASSERT_EQ(gets.size(), 2u);
    EXPECT_TRUE(gets[0].Header("authorization").has_value());
    EXPECT_EQ(gets[1].Header("authorization").has_value(), c.authorised);
    if (c.authorised) {
      EXPECT_EQ(r.exitStatus, 0) << r.err;
      EXPECT_NE(r.out.find("invoices"), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.exitStatus, 1) << "the emulator refuses the request without its token";
    }
  }
}

TEST_F(WineE2e, SilenceLongerThanTheLimitEndsTheExchangeWithATimeout) {
  Login();
  ScriptedAnswer silent;
  silent.method = "GET";
  silent.path = "/extractors";
  silent.action = ScriptedAnswer::Action::kHang;
  ASSERT_FALSE(control().Script(silent));
  const auto start = std::chrono::steady_clock::now();
  RunResult r = Pelko({"list", "extractors"});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.exitStatus, 1);
  // In the words the Linux transport uses.
  EXPECT_TRUE(std::regex_search(
      r.err, std::regex("/extractors\": Operation timed out after [0-9]+ milliseconds with 0 "
                        "bytes received")))
      << r.err;
  // The test build's limit is 10 s of silence; a timeout is not tried again.
  EXPECT_GE(took, std::chrono::seconds(9));
  EXPECT_LT(took, std::chrono::seconds(30));
  ASSERT_FALSE(control().Release());
}

// Runs a 12-file extract that the emulator slows down, and calls `stop` with its process once
// documents are held; returns the run's result.
RunResult StoppedRun(EmulatorControl& control, const std::function<RunResult(RunOptions)>& run,
                     const std::function<void(pid_t)>& stop) {
  EXPECT_FALSE(control.SetLatency(400, 400));
  std::promise<pid_t> pid;
  RunOptions options;
  options.started = [&](pid_t p) { pid.set_value(p); };
  auto result = std::async(std::launch::async, [&] { return run(options); });
  pid_t running = pid.get_future().get();
  auto held = control.WaitForCounters([](const Counters& c) { return c.documentsHeld >= 3; });
  EXPECT_TRUE(held.ok()) << held.error().Text();
  stop(running);
  RunResult r = result.get();
  EXPECT_FALSE(control.SetLatency(0, 0));
  return r;
}

TEST_F(WineE2e, CtrlCEndsTheRunWithNothingLeft) {
  Login();
  Words args = {"extract", "-m", "invoices"};
  for (int i = 0; i < 12; ++i) {
    WriteFile(work_ / "many" / ("f" + std::to_string(i) + ".txt"), "Invoice Number: X\n");
    args.push_back("many\\f" + std::to_string(i) + ".txt");
  }
  RunResult r = StoppedRun(
      control(), [&](RunOptions o) { return Pelko(args, o); }, [](pid_t p) { ::kill(p, SIGINT); });
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(DocumentsHeldOnceIdle(), 0);
  EXPECT_EQ(TemporaryOutputs(work_), std::vector<std::string>{});
}

// Closing a request handle does not end WinHTTP's wait for a response head under wine: the
// interrupt must still end the run at once, not after the silence limit (10 s here).
TEST_F(WineE2e, CtrlCWhileTheServiceIsSilentEndsTheRunAtOnce) {
  Login();
  ScriptedAnswer silent;
  silent.method = "GET";
  silent.path = "/extractors";
  silent.action = ScriptedAnswer::Action::kHang;
  ASSERT_FALSE(control().Script(silent));
  std::promise<pid_t> pid;
  RunOptions options;
  options.started = [&](pid_t p) { pid.set_value(p); };
  auto run = std::async(std::launch::async, [&] { return Pelko({"list", "extractors"}, options); });
  pid_t running = pid.get_future().get();
  auto waiting = control().WaitForCounters(
      [](const Counters& c) { return c.Route("GET /extractors") >= 1 && c.inFlight >= 1; });
  ASSERT_TRUE(waiting.ok()) << waiting.error().Text();
  const auto interrupted = std::chrono::steady_clock::now();
  ::kill(running, SIGINT);
  RunResult r = run.get();
  const auto took = std::chrono::steady_clock::now() - interrupted;
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  EXPECT_LT(took, std::chrono::seconds(2));
  ASSERT_FALSE(control().Release());
}

TEST_F(WineE2e, KilledRunsLedgerIsCleanedUpLater) {
  Login();
  Words args = {"extract", "-f", "csv", "invoices"};
  for (int i = 0; i < 12; ++i) {
    WriteFile(work_ / "many" / ("f" + std::to_string(i) + ".txt"), "Invoice Number: X\n");
    args.push_back("many\\f" + std::to_string(i) + ".txt");
  }
  RunResult killed = StoppedRun(
      control(), [&](RunOptions o) { return Pelko(args, o); }, KillAtOnce);
  EXPECT_EQ(killed.exitStatus, -1);
  const fs::path ledgers = Profile() / "AppData" / "Local" / "pelko" / "ledger";
  std::error_code ec;
  ASSERT_FALSE(fs::is_empty(ledgers, ec)) << "the killed run left its ledger";
  const long held = DocumentsHeldOnceIdle();
  ASSERT_GT(held, 0);

  // Documents whose creation the kill cut short on the client's side never reached the
  // ledger; at least one that did is deleted, and the ledger goes with them.
  RunResult cleanup = Pelko({"cleanup"});
  EXPECT_EQ(cleanup.exitStatus, 0) << cleanup.err;
  EXPECT_TRUE(cleanup.out.starts_with("Deleted ")) << cleanup.out;
  EXPECT_FALSE(cleanup.out.starts_with("Deleted 0 ")) << cleanup.out;
  EXPECT_TRUE(fs::is_empty(ledgers, ec));
  EXPECT_LT(DocumentsHeldOnceIdle(), held);
}

// tinyproxy on the proxy port, forwarding to anywhere on this machine, for one test.
class Tinyproxy {
 public:
  explicit Tinyproxy(const fs::path& dir) {
    WriteFile(dir / "tinyproxy.conf", "Port " + std::to_string(kProxyPort) +
                                          "\nListen 127.0.0.1\nAllow 127.0.0.1\n"
                                          "ConnectPort " +
                                          std::to_string(kTlsPort) +
                                          "\nLogLevel Critical\nMaxClients 20\n");
    pid_ = ::fork();
    if (pid_ == 0) {
      const std::string conf = (dir / "tinyproxy.conf").string();
      ::execl(PELKO_TINYPROXY, "tinyproxy", "-d", "-c", conf.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Tinyproxy() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }

 private:
  pid_t pid_ = -1;
};

TEST_F(WineE2e, ProxyFromTheEnvironmentCarriesTheRequests) {
  Login();
  Tinyproxy proxy(work_);
  struct Case {
    std::map<std::string, std::string> env;
    bool throughProxy;
  } cases[] = {
      {{{"http_proxy", "http://127.0.0.1:" + std::to_string(kProxyPort)}}, true},
      {{{"HTTP_PROXY", "http://127.0.0.1:" + std::to_string(kProxyPort)}}, true},
      {{{"http_proxy", "http://127.0.0.1:" + std::to_string(kProxyPort)},
        {"no_proxy", "localhost"}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env.begin()->first + (c.throughProxy ? " through the proxy" : " bypassed"));
    ASSERT_FALSE(control().Reset(true));
    RunOptions options;
    options.env = c.env;
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      if (c.env.count(name) == 0) options.unsetEnv.push_back(name);
    }
    // The proxy may take a moment to listen on the first case.
    RunResult r;
    for (int attempt = 0; attempt < 50; ++attempt) {
      r = Pelko({"list", "extractors"}, options);
      if (r.exitStatus == 0 || !c.throughProxy) break;
      ::usleep(100 * 1000);
    }
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    auto log = control().RequestLog();
    ASSERT_TRUE(log.ok()) << log.error().Text();
    ASSERT_FALSE(log->empty());
    bool proxied = std::all_of(log->begin(), log->end(), [](const LoggedRequest& l) {
      auto via = l.Header("via");
      return via && via->find("tinyproxy") != std::string::npos;
    });
    EXPECT_EQ(proxied, c.throughProxy);
  }
  // A proxy that does not answer fails the command: the variable is not ignored.
  RunOptions dead;
  dead.env = {{"http_proxy", "http://127.0.0.1:" + std::to_string(kProxyPort + 1)}};
  RunResult refused = Pelko({"list", "extractors"}, dead);
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_NE(refused.err.find("Error: "), std::string::npos) << refused.err;
}

TEST_F(WineE2e, HttpsTrustsTheSystemStoreAndRefusesAnUnknownIssuer) {
  auto certs = EnsureTestCertificates();
  ASSERT_TRUE(certs.ok()) << certs.error().Text();
  auto tls = Emulator::Start({kTlsPort, true, {}});
  ASSERT_TRUE(tls.ok()) << tls.error().Text();
  const std::string exe = PELKO_WINE_E2E_TLS_BIN;
  const Words args = {"-i", "test-id", "-s", "test-secret", "list", "extractors"};
  // Wine copies the roots it finds into the prefix's registry, where they stay trusted: the
  // test CA is taken out before and after.
  RunOptions fingerprint;
  fingerprint.args = {"x509", "-in", certs->caFile, "-noout", "-fingerprint", "-sha1"};
  std::string sha1 = RunBinary("/usr/bin/openssl", fingerprint).out;
  sha1 = sha1.substr(sha1.find('=') + 1);
  std::erase_if(sha1, [](char ch) { return ch == ':' || ch == '\n'; });
  ASSERT_EQ(sha1.size(), 40u) << sha1;
  auto forget = [&] {
    RunOptions reg;
    reg.args = {"reg", "delete",
                "HKLM\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\" + sha1, "/f"};
    reg.env["WINEDEBUG"] = "-all";
    (void)RunBinary(PELKO_WINE64, reg);
  };
  forget();

  // The system's store without the test CA: the emulator's certificate is refused.
  RunResult refused = Pelko(args, {}, exe);
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_NE(refused.err.find("certificate"), std::string::npos) << refused.err;

  // The test CA as the system's store (wine reads Linux's), in a mount namespace of its own.
  RunOptions options;
  std::string command = "mount --bind '" + certs->caFile +
                        "' /etc/ssl/certs/ca-certificates.crt && exec '" PELKO_WINE64 "' '" + exe +
                        "'";
  for (const std::string& a : args) command += " '" + a + "'";
  options.args = {"-m", "sh", "-c", command};
  options.env["WINEDEBUG"] = "-all";
  options.workDir = work_.string();
  RunResult trusted = RunBinary("/usr/bin/unshare", options);
  EXPECT_EQ(trusted.exitStatus, 0) << trusted.err;
  EXPECT_NE(trusted.out.find("invoices"), std::string::npos) << trusted.out;
  forget();
  EXPECT_EQ(Pelko(args, {}, exe).exitStatus, 1) << "the test CA is no longer trusted";
  EXPECT_FALSE((*tls)->Stop());
}

}  // namespace
}  // namespace pelko::e2e
