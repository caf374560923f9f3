// Ctrl+C at random moments of a run of the real pelko-e2e binary, for each processing command:
// the program ends quietly with status 0, takes every temporary document away again, and leaves
// only whole outputs: a combined JSON output is a valid array of complete objects, and each file
// of a -m run is complete. A second Ctrl+C soon after the first changes none of that. Also an
// interrupt while a request waits to be retried, which ends the wait at once and reports the
// refused attempt's error; Ctrl+C while any one request of a run hangs, which ends the run within
// 2 s; and the other ways to stop (SIGTERM from timeout, SIGHUP, a reader that goes away), which
// clean up as Ctrl+C does.
//
// PELKO_INTERRUPT_TRIALS sets the trials per command (3 by default; tests/soak/run uses 20),
// PELKO_INTERRUPT_FILES the files per run (200).

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <thread>

#include "emulator_fixture.h"
#include "run_binary.h"
#include "soak_support.h"
#include "testing/temp_dir.h"

namespace pelko::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using std::chrono::milliseconds;

const std::string kPelko = PELKO_E2E_BIN;
const std::string kBom = "\xEF\xBB\xBF";
const std::string kClientSecret = "interrupt-secret-4d82b0";

// Runs the program and sends it SIGINT at each of `moments` after its start, as long as it runs.
RunResult RunInterrupted(RunOptions options, const std::vector<milliseconds>& moments) {
  std::promise<pid_t> pid;
  options.started = [&pid](pid_t started) { pid.set_value(started); };
  auto run = std::async(std::launch::async, [&] { return RunBinary(kPelko, options); });
  auto begun = std::chrono::steady_clock::now();
  pid_t child = pid.get_future().get();
  for (milliseconds moment : moments) {
    if (run.wait_until(begun + moment) == std::future_status::ready) break;
    ::kill(child, SIGINT);
  }
  return run.get();
}

std::string Stem(const std::string& name) { return name.substr(0, name.size() - 4); }

std::string InvoiceNumber(const std::string& text) {
  size_t at = text.find("INV-");
  return text.substr(at, text.find('\n', at) - at);
}

// One processing command and what makes each of its outputs whole.
struct Command {
  std::string name;
  std::vector<std::string> args;
  // Checks the outputs in `dir` against the inputs; returns how many results were written.
  std::function<int(const fs::path& dir, const std::map<std::string, std::string>& inputs)> check;
};

int CheckCombinedExtraction(const fs::path& dir, const std::map<std::string, std::string>& inputs) {
  json results = json::parse(ReadFile(dir / "out.json"), nullptr, false);
  EXPECT_TRUE(results.is_array()) << "not a JSON array: " << ReadFile(dir / "out.json");
  if (!results.is_array()) return 0;
  std::set<std::string> seen;
  for (const json& result : results) {
    std::string filename = result.value("filename", "");
    std::string name = filename.substr(filename.find('/') + 1);
    EXPECT_TRUE(inputs.count(name)) << filename;
    EXPECT_TRUE(seen.insert(name).second) << "twice: " << filename;
    if (!inputs.count(name)) continue;
    EXPECT_TRUE(result.contains("document")) << result.dump();
    EXPECT_EQ(result["field_results"][0]["result"]["value"], InvoiceNumber(inputs.at(name)));
  }
  return static_cast<int>(seen.size());
}

int CheckEachClassification(const fs::path& dir, const std::map<std::string, std::string>& inputs) {
  int written = 0;
  for (const auto& [name, text] : inputs) {
    fs::path output = dir / "batch" / (Stem(name) + ".json");
    if (!fs::exists(output)) continue;
    ++written;
    json results = json::parse(ReadFile(output), nullptr, false);
    EXPECT_TRUE(results.is_array() && results.size() == 1) << output;
    if (!results.is_array() || results.size() != 1) continue;
    EXPECT_EQ(results[0]["filename"], "batch/" + name);
    EXPECT_EQ(results[0]["classification_results"]["document_type"], "Invoice") << output;
  }
  return written;
}

int CheckEachText(const fs::path& dir, const std::map<std::string, std::string>& inputs) {
  int written = 0;
  for (const auto& [name, text] : inputs) {
    fs::path output = dir / "batch" / (Stem(name) + ".ocr.txt");
    if (!fs::exists(output)) continue;
    ++written;
    EXPECT_EQ(ReadFile(output), kBom + text) << output;
  }
  return written;
}

int CheckEachRedaction(const fs::path& dir, const std::map<std::string, std::string>& inputs) {
  int written = 0;
  for (const auto& [name, text] : inputs) {
    fs::path output = dir / "batch" / (Stem(name) + ".redacted.pdf");
    if (!fs::exists(output)) continue;
    ++written;
    std::string pdf = ReadFile(output);
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u) << output;
    size_t end = pdf.rfind("%%EOF");
    EXPECT_TRUE(end != std::string::npos && pdf.size() - end <= 7) << "cut short: " << output;
  }
  return written;
}

const Command kCommands[] = {
    {"extract -o",
     {"extract", "-f", "json", "-o", "out.json", "invoices", "batch/*.txt"},
     CheckCombinedExtraction},
    {"classify -m",
     {"classify", "-f", "json", "-m", "doctypes", "batch/*.txt"},
     CheckEachClassification},
    {"read -m", {"read", "-m", "batch/*.txt"}, CheckEachText},
    {"redact -m",
     {"redact", "-m", "with-extractor", "invoices", "batch/*.txt"},
     CheckEachRedaction},
};

class InterruptE2e : public EmulatorTest {
 protected:
  void SetUp() override {
    EmulatorTest::SetUp();
    if (HasFatalFailure()) return;
    root_ = temp_.path();
    ASSERT_FALSE(control().SetCredentials("interrupt-client", kClientSecret, 3600));
  }

  RunOptions Options(const std::vector<std::string>& command) const {
    RunOptions options;
    options.args = {"--client-id", "interrupt-client", "--client-secret",
                    kClientSecret, "--log-http",       "traffic.log"};
    options.args.insert(options.args.end(), command.begin(), command.end());
    options.workDir = root_.string();
    options.timeout = std::chrono::minutes(2);
    return options;
  }

  // Removes what a run wrote, keeping the inputs.
  void ClearOutputs(const std::map<std::string, std::string>& inputs) {
    for (const auto& entry : fs::directory_iterator(root_ / "batch")) {
      if (!inputs.count(entry.path().filename().string())) fs::remove(entry.path());
    }
    fs::remove(root_ / "out.json");
    fs::remove(root_ / "traffic.log");
  }

  // What must hold after any run, interrupted or not.
  void ExpectQuietAndClean(const RunResult& run) {
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.err.find("Error:"), std::string::npos) << run.err;
    auto counters = control().GetCounters();
    ASSERT_TRUE(counters.ok()) << counters.error().Text();
    EXPECT_EQ(counters->documentsHeld, 0) << "temporary documents left in the account";
    auto log = control().RequestLog();
    ASSERT_TRUE(log.ok()) << log.error().Text();
    auto leaks = FindSecrets(SecretsIn(*log, kClientSecret), root_,
                             {{"stdout", run.out}, {"stderr", run.err}});
    EXPECT_TRUE(leaks.empty()) << leaks.front();
  }

  TempDir temp_{"pelko-interrupt-"};
  fs::path root_;
};

TEST_F(InterruptE2e, AtRandomMomentsOfEveryCommand) {
  const int files = EnvCount("PELKO_INTERRUPT_FILES", 200);
  const int trials = EnvCount("PELKO_INTERRUPT_TRIALS", 3);
  auto inputs = MakeInvoices(root_ / "batch", files);
  std::mt19937 random(20261215);

  for (const Command& command : kCommands) {
    SCOPED_TRACE(command.name);
    // Each request waits a little, so that a run lasts long enough to be caught at any stage.
    ASSERT_FALSE(control().Reset(true));
    ASSERT_FALSE(control().SetLatency(2, 20, 5));
    auto start = std::chrono::steady_clock::now();
    RunResult whole = RunBinary(kPelko, Options(command.args));
    auto length =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
    ExpectQuietAndClean(whole);
    EXPECT_EQ(command.check(root_, inputs), files) << "the uninterrupted run wrote every result";
    ClearOutputs(inputs);

    int interrupted = 0, written = 0, beforeStart = 0;
    for (int trial = 0; trial < trials; ++trial) {
      SCOPED_TRACE("trial " + std::to_string(trial));
      ASSERT_FALSE(control().Reset(true));
      ASSERT_FALSE(control().SetLatency(2, 20, 5 + trial));
      milliseconds first(std::uniform_int_distribution<long>(0, length.count())(random));
      std::vector<milliseconds> moments{first};
      // Every other trial presses Ctrl+C a second time while the first is being handled.
      if (trial % 2 == 1) {
        moments.push_back(first + milliseconds(std::uniform_int_distribution<long>(1, 50)(random)));
      }
      RunResult run = RunInterrupted(Options(command.args), moments);
      SCOPED_TRACE("Ctrl+C after " + std::to_string(first.count()) + " ms, signal " +
                   std::to_string(run.termSignal));
      if (run.termSignal == SIGINT) {
        // Caught while the program was still being loaded, before it could take over Ctrl+C:
        // the default action ends it, which is harmless only because it had done nothing yet.
        auto counters = control().GetCounters();
        ASSERT_TRUE(counters.ok());
        EXPECT_EQ(counters->requestsTotal, 0);
        EXPECT_FALSE(fs::exists(root_ / "out.json"));
        int entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root_ / "batch"))
          ++entries;
        EXPECT_EQ(entries, files) << "no output beside the inputs";
        ++beforeStart;
        continue;
      }
      ExpectQuietAndClean(run);
      if (command.name == "extract -o" && fs::file_size(root_ / "out.json") == 0) {
        // Caught before the run began (while the token or the free slots were asked for): the
        // writer was never started, so the output stays as created. Nothing was uploaded.
        auto counters = control().GetCounters();
        ASSERT_TRUE(counters.ok());
        EXPECT_EQ(counters->Route("POST /documents"), 0);
        ++beforeStart;
        ClearOutputs(inputs);
        continue;
      }
      int results = command.check(root_, inputs);
      interrupted += results < files;
      written += results;
      ClearOutputs(inputs);
      if (HasFailure()) return;
    }
    std::printf(
        "[ figures  ] %s: %d trials over %d files, a whole run %lld ms, %d cut short, "
        "%d results written in all, %d caught before the run began\n",
        command.name.c_str(), trials, files, static_cast<long long>(length.count()), interrupted,
        written, beforeStart);
  }
}

TEST_F(InterruptE2e, DuringTheWaitBeforeARetry) {
  auto inputs = MakeInvoices(root_ / "batch", 1);
  ScriptedAnswer unavailable;
  unavailable.method = "POST";
  unavailable.path = "/documents/*/extract/*";
  unavailable.status = 503;
  unavailable.times = 4;
  unavailable.body = json{{"message", "busy"}};
  ASSERT_FALSE(control().Script(unavailable));

  std::promise<pid_t> pid;
  RunOptions options = Options({"extract", "invoices", "batch/f0000.txt"});
  options.started = [&pid](pid_t started) { pid.set_value(started); };
  auto run = std::async(std::launch::async, [&] { return RunBinary(kPelko, options); });
  pid_t child = pid.get_future().get();
  // Each 503 is answered at once. The interrupt comes after the third, in the longest wait of
  // the schedule (1 to 3 s): a run that sat that wait out could not end within the bound below,
  // which leaves a loaded machine a second to stop and delete the document.
  auto refused = control().WaitForCounters(
      [](const Counters& c) { return c.Route("POST /documents/{id}/extract/{name}") == 3; });
  ASSERT_TRUE(refused.ok()) << refused.error().Text();
  ::kill(child, SIGINT);
  auto interrupted = std::chrono::steady_clock::now();
  RunResult result = run.get();
  auto ending = std::chrono::steady_clock::now() - interrupted;

  // The wait ends at once and the call returns the refused attempt's error: the run reports it.
  EXPECT_LT(ending, milliseconds(1000));
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err,
            "Error: extraction failed: Error extracting file batch/f0000.txt: Unexpected HTTP "
            "response 503.\n");
  EXPECT_EQ(result.out, "");
  auto counters = control().GetCounters();
  ASSERT_TRUE(counters.ok());
  EXPECT_EQ(counters->Route("POST /documents/{id}/extract/{name}"), 3) << "no retry after Ctrl+C";
  EXPECT_EQ(counters->Route("DELETE /documents/{id}"), 1);
  EXPECT_EQ(counters->documentsHeld, 0);
}

// Runs the program on another thread and, once `ready` holds for the emulator's counters, sends
// it `signal`. Returns the run and how long it went on after the signal.
struct SignalledRun {
  RunResult run;
  milliseconds afterSignal{0};
  bool wasReady = false;
};

SignalledRun RunSignalledWhen(RunOptions options, EmulatorControl& control,
                              const std::function<bool(const Counters&)>& ready,
                              int signal = SIGINT) {
  std::promise<pid_t> pid;
  options.started = [&pid](pid_t started) { pid.set_value(started); };
  auto run = std::async(std::launch::async, [&] { return RunBinary(kPelko, options); });
  pid_t child = pid.get_future().get();
  SignalledRun result;
  auto readiness = control.WaitForCounters(ready);
  result.wasReady = readiness.ok();
  ::kill(child, signal);
  auto signalled = std::chrono::steady_clock::now();
  result.run = run.get();
  result.afterSignal =
      std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - signalled);
  return result;
}

// The failed list as its lines, and the summary's statuses by input.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

std::map<std::string, std::string> Statuses(const json& summary) {
  std::map<std::string, std::string> statuses;
  for (const json& file : summary.value("files", json::array())) {
    statuses[file.value("input", "")] = file.value("status", "");
  }
  return statuses;
}

TEST_F(InterruptE2e, CtrlCEndsARunWithinTwoSecondsWhateverHangs) {
  auto inputs = MakeInvoices(root_ / "batch", 3);
  auto hang = [](const std::string& method, const std::string& path, int times) {
    ScriptedAnswer script;
    script.method = method;
    script.path = path;
    script.times = times;
    script.action = ScriptedAnswer::Action::kHang;
    return script;
  };
  struct Case {
    std::string name;
    ScriptedAnswer script;
    std::function<bool(const Counters&)> hanging;
    std::string status;  // what the summary says of every input
  };
  const std::vector<Case> cases = {
      {"token", hang("POST", "/oauth/token", 1),
       [](const Counters& c) { return c.tokenRequests >= 1; }, "not_started"},
      {"slot count", hang("GET", "/documents", 1),
       [](const Counters& c) { return c.Route("GET /documents") >= 1; }, "not_started"},
      {"upload", hang("POST", "/documents", 3),
       [](const Counters& c) { return c.Route("POST /documents") >= 3; }, "cancelled"},
      {"operation", hang("POST", "/documents/*/extract/*", 3),
       [](const Counters& c) { return c.Route("POST /documents/{id}/extract/{name}") >= 3; },
       "cancelled"},
      // Past their operation, the files' results stand; their documents go to the next cleanup.
      {"deletion", hang("DELETE", "/documents/*", 3),
       [](const Counters& c) { return c.Route("DELETE /documents/{id}") >= 3; }, "ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(control().Reset(true));
    ASSERT_FALSE(control().Script(c.script));
    SignalledRun stopped = RunSignalledWhen(
        Options({"extract", "-k", "-f", "json", "-o", "out.json", "--failed-list", "failed.txt",
                 "--summary-json", "summary.json", "invoices", "batch/*.txt"}),
        control(), c.hanging);
    ASSERT_TRUE(stopped.wasReady) << "the request never arrived";
    EXPECT_LT(stopped.afterSignal, milliseconds(2000));
    std::printf("[ figures  ] %s hangs: ended %lld ms after Ctrl+C\n", c.name.c_str(),
                static_cast<long long>(stopped.afterSignal.count()));
    EXPECT_EQ(stopped.run.exitStatus, 0) << stopped.run.err;
    EXPECT_EQ(stopped.run.err, "");

    json summary = json::parse(ReadFile(root_ / "summary.json"), nullptr, false);
    EXPECT_EQ(summary.value("exit_status", -1), 0) << summary.dump();
    for (const auto& [input, status] : Statuses(summary)) EXPECT_EQ(status, c.status) << input;
    EXPECT_EQ(Statuses(summary).size(), inputs.size());
    EXPECT_EQ(Lines(ReadFile(root_ / "failed.txt")).size(), c.status == "ok" ? 0u : inputs.size());

    // Whatever a hang kept in the account, the ledger lets a cleanup find it.
    ASSERT_FALSE(control().Release());
    RunResult cleanup = RunBinary(kPelko, Options({"cleanup"}));
    EXPECT_EQ(cleanup.exitStatus, 0) << cleanup.err;
    auto counters = control().WaitForCounters([](const Counters& k) { return k.inFlight == 0; });
    ASSERT_TRUE(counters.ok()) << counters.error().Text();
    EXPECT_EQ(counters->documentsHeld, 0);
    fs::remove(root_ / "summary.json");
    fs::remove(root_ / "failed.txt");
  }
}

TEST_F(InterruptE2e, CtrlCEndsAListWhoseTokenNeverComes) {
  ScriptedAnswer script;
  script.method = "POST";
  script.path = "/oauth/token";
  script.action = ScriptedAnswer::Action::kHang;
  ASSERT_FALSE(control().Script(script));
  SignalledRun stopped = RunSignalledWhen(Options({"list", "extractors"}), control(),
                                          [](const Counters& c) { return c.tokenRequests >= 1; });
  ASSERT_TRUE(stopped.wasReady);
  EXPECT_LT(stopped.afterSignal, milliseconds(2000));
  EXPECT_EQ(stopped.run.exitStatus, 0);
  EXPECT_EQ(stopped.run.out, "");
  EXPECT_EQ(stopped.run.err, "");
}

TEST_F(InterruptE2e, CtrlCDoesNotCutLoginsTokenRequestShort) {
  ASSERT_FALSE(control().SetLatency(800, 800));
  SignalledRun stopped = RunSignalledWhen(Options({"login"}), control(),
                                          [](const Counters& c) { return c.tokenRequests >= 1; });
  ASSERT_TRUE(stopped.wasReady);
  EXPECT_EQ(stopped.run.exitStatus, 0);
  EXPECT_EQ(stopped.run.err, "Logging in... [OK]\n");
  EXPECT_NE(ReadFile(fs::path(home()) / ".pelko" / "config.yaml").find("interrupt-client"),
            std::string::npos);
}

// The other ways to stop a run, each with the real binary stopped by what sends it in practice:
// what must hold is what holds after Ctrl+C, with the exit status each asks for.
class StopE2e : public InterruptE2e {
 protected:
  static constexpr int kFiles = 120;

  void SetUp() override {
    InterruptE2e::SetUp();
    if (HasFatalFailure()) return;
    inputs_ = MakeInvoices(root_ / "batch", kFiles);
    // Slow enough that every stop below comes in the middle of the run.
    ASSERT_FALSE(control().SetLatency(50, 150, 7));
  }

  // Words that run pelko-e2e (as "$0") under bash with the run's flags.
  std::vector<std::string> Bash(const std::string& script,
                                const std::vector<std::string>& command) const {
    std::vector<std::string> words = {"-c", script, kPelko};
    RunOptions options = Options(command);
    words.insert(words.end(), options.args.begin(), options.args.end());
    return words;
  }

  // The reports were written, say the run was stopped with `exitStatus`, and agree: no file
  // failed, the failed list holds every input without a result. Returns how many got one.
  int ExpectReports(int exitStatus) {
    json summary = json::parse(ReadFile(root_ / "summary.json"), nullptr, false);
    EXPECT_TRUE(summary.is_object()) << ReadFile(root_ / "summary.json");
    EXPECT_EQ(summary.value("exit_status", -1), exitStatus);
    auto statuses = Statuses(summary);
    EXPECT_EQ(statuses.size(), inputs_.size());
    int ok = 0;
    std::vector<std::string> withoutResult;
    for (const auto& [input, status] : statuses) {
      EXPECT_TRUE(status == "ok" || status == "cancelled" || status == "not_started")
          << input << ": " << status;
      if (status == "ok") {
        ++ok;
      } else {
        withoutResult.push_back(input);
      }
    }
    auto failed = Lines(ReadFile(root_ / "failed.txt"));
    std::sort(failed.begin(), failed.end());
    EXPECT_EQ(failed, withoutResult);
    EXPECT_LT(ok, kFiles) << "the run ended before the stop";
    EXPECT_GT(static_cast<int>(withoutResult.size()), 0);
    return ok;
  }

  // The account holds no temporary document once the requests pelko left have ended.
  void ExpectNoDocuments() {
    auto counters = control().WaitForCounters([](const Counters& c) { return c.inFlight == 0; });
    ASSERT_TRUE(counters.ok()) << counters.error().Text();
    EXPECT_EQ(counters->documentsHeld, 0) << "temporary documents left in the account";
  }

  // Every -m output is whole, and no temporary output is left beside them.
  int ExpectWholeOutputs() {
    for (const auto& entry : fs::directory_iterator(root_ / "batch")) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(name.find(".pelko-"), std::string::npos) << "a temporary output is left: " << name;
    }
    return CheckEachClassification(root_, inputs_);
  }

  const std::vector<std::string> classifyAll_ = {"classify",     "-k",
                                                 "-m",           "-f",
                                                 "json",         "--failed-list",
                                                 "failed.txt",   "--summary-json",
                                                 "summary.json", "doctypes",
                                                 "batch/*.txt"};
  std::map<std::string, std::string> inputs_;
};

TEST_F(StopE2e, SigtermFromTimeoutEndsWith143) {
  RunOptions options;
  options.args = Bash("exec timeout --preserve-status 1 \"$0\" \"$@\"", classifyAll_);
  options.workDir = root_.string();
  RunResult run = RunBinary("/bin/bash", options);
  EXPECT_EQ(run.exitStatus, 143);
  EXPECT_EQ(run.err, "");
  int ok = ExpectReports(143);
  ExpectNoDocuments();
  EXPECT_EQ(ExpectWholeOutputs(), ok);
}

TEST_F(StopE2e, SighupEndsWith129) {
  std::promise<pid_t> pid;
  RunOptions options = Options(classifyAll_);
  options.started = [&pid](pid_t started) { pid.set_value(started); };
  auto run = std::async(std::launch::async, [&] { return RunBinary(kPelko, options); });
  pid_t child = pid.get_future().get();
  ASSERT_TRUE(
      control()
          .WaitForCounters([](const Counters& c) { return c.Route("POST /documents") >= 30; })
          .ok());
  RunOptions hangUp;
  hangUp.args = {"-HUP", std::to_string(child)};
  EXPECT_EQ(RunBinary("/bin/kill", hangUp).exitStatus, 0);
  RunResult stopped = run.get();
  EXPECT_EQ(stopped.exitStatus, 129);
  EXPECT_EQ(stopped.err, "");
  int ok = ExpectReports(129);
  ExpectNoDocuments();
  EXPECT_EQ(ExpectWholeOutputs(), ok);
}

TEST_F(StopE2e, AReaderThatGoesAwayEndsTheRunQuietly) {
  RunOptions options;
  options.args =
      Bash("\"$0\" \"$@\" | head -n 1 > first.txt; echo \"${PIPESTATUS[0]}\" > status.txt",
           {"extract", "-k", "-f", "jsonl", "--failed-list", "failed.txt", "--summary-json",
            "summary.json", "invoices", "batch/*.txt"});
  options.workDir = root_.string();
  RunResult run = RunBinary("/bin/bash", options);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(ReadFile(root_ / "status.txt"), "0\n") << "pelko's own status";
  EXPECT_EQ(run.err, "");
  auto first = Lines(ReadFile(root_ / "first.txt"));
  ASSERT_EQ(first.size(), 1u);
  json result = json::parse(first[0], nullptr, false);
  EXPECT_TRUE(result.is_object() && result.contains("field_results")) << first[0];
  EXPECT_GE(ExpectReports(0), 1);
  ExpectNoDocuments();
}

}  // namespace
}  // namespace pelko::e2e
