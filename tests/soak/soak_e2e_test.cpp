// Long runs of the real pelko-e2e binary against an emulator that answers 5 % of requests with
// 503, drops 2 % of connections and waits 0-100 ms before each answer. Whatever the faults, each
// input's result is written once and whole, no temporary document stays in the account, no
// request is tried more often than the retry schedule allows, the exit status and the error
// line tell what happened, and no secret lands in anything the run wrote.
//
// PELKO_SOAK_FILES sets the number of inputs (200 by default; tests/soak/run uses 1,000).

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "emulator_fixture.h"
#include "run_binary.h"
#include "soak_support.h"
#include "testing/temp_dir.h"

namespace pelko::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kPelko = PELKO_E2E_BIN;
const std::string kBom = "\xEF\xBB\xBF";
const std::string kClientId = "soak-client";
const std::string kClientSecret = "soak-secret-7f3a9c1e5b";
constexpr int kAllowedAttempts = 4;  // the first try and three retries

class SoakE2e : public EmulatorTest {
 protected:
  void SetUp() override {
    EmulatorTest::SetUp();
    if (HasFatalFailure()) return;
    root_ = temp_.path();
    files_ = EnvCount("PELKO_SOAK_FILES", 200);
    inputs_ = MakeInvoices(root_ / "batch", files_);
    ASSERT_FALSE(control().SetCredentials(kClientId, kClientSecret, 3600));
    ASSERT_FALSE(control().SetLatency(0, 100, 11));
    ASSERT_FALSE(control().SetFaults(5, 2, 17));
  }

  // Runs pelko with the traffic log on, then checks what every run must keep: the attempts per
  // request, no document left, no secret written anywhere. Prints the run's figures.
  RunResult RunUnderFaults(const std::vector<std::string>& command) {
    RunOptions options;
    options.args = {"--client-id", kClientId,    "--client-secret",
                    kClientSecret, "--log-http", "traffic.log"};
    options.args.insert(options.args.end(), command.begin(), command.end());
    options.workDir = root_.string();
    options.timeout = std::chrono::minutes(10);
    auto start = std::chrono::steady_clock::now();
    RunResult run = RunBinary(kPelko, options);
    auto wall = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.termSignal, 0);

    auto log = control().RequestLog();
    EXPECT_TRUE(log.ok()) << log.error().Text();
    if (!log.ok()) return run;
    log_ = *log;
    summary_ = Summarise(log_, kAllowedAttempts);
    EXPECT_LE(summary_.mostAttempts, kAllowedAttempts) << summary_.mostAttemptsKey;
    // Every document the run stored was deleted again, unless the service refused the deletion
    // as often as the schedule allows.
    EXPECT_EQ(summary_.deletesTried, summary_.documentsCreated);

    auto counters = control().GetCounters();
    EXPECT_TRUE(counters.ok()) << counters.error().Text();
    if (counters.ok()) {
      EXPECT_EQ(counters->documentsHeld, summary_.deletesFailed)
          << "temporary documents left in the account";
    }

    // One token serves the whole run; its request was retried like any other.
    long tokensIssued = 0;
    for (const auto& r : log_) tokensIssued += r.path == "/oauth/token" && r.status == 200;
    EXPECT_LE(tokensIssued, 1);

    auto leaks = FindSecrets(SecretsIn(log_, kClientSecret), root_,
                             {{"stdout", run.out}, {"stderr", run.err}});
    EXPECT_TRUE(leaks.empty()) << leaks.front();

    std::printf(
        "[ figures  ] %d files, %ld requests, %ld attempts (%ld retries), %ld 503 answers and %ld "
        "dropped connections injected (%ld repeated at once by libcurl), most attempts of one "
        "request %d, %zu requests failed for good, exit %d, wall %lld ms\n",
        files_, static_cast<long>(summary_.requests.size()), summary_.attempts,
        summary_.attempts - static_cast<long>(summary_.requests.size()), summary_.errorsInjected,
        summary_.dropsInjected, summary_.silentRepeats, summary_.mostAttempts,
        summary_.exhausted.size(), run.exitStatus,
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(wall).count()));
    return run;
  }

  // A run that succeeded said nothing; one that failed says why on one "Error:" line, naming
  // the failure of a request that used up its attempts.
  void ExpectOutcome(const RunResult& run, const std::string& failure) {
    if (summary_.exhausted.empty()) {
      EXPECT_EQ(run.exitStatus, 0) << run.err;
      EXPECT_EQ(run.err, "");
      return;
    }
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err.rfind("Error: " + failure + ": ", 0), 0u) << run.err;
    bool named = false;
    for (const auto* request : summary_.exhausted) {
      named = named || run.err.find(request->FailureText()) != std::string::npos;
    }
    EXPECT_TRUE(named) << run.err;
  }

  TempDir temp_{"pelko-soak-"};
  fs::path root_;
  int files_ = 0;
  std::map<std::string, std::string> inputs_;
  std::vector<LoggedRequest> log_;
  TrafficSummary summary_;
};

TEST_F(SoakE2e, ExtractEachFileToItsOwnOutput) {
  RunResult run = RunUnderFaults({"extract", "-m", "-f", "json", "invoices", "batch/*.txt"});
  ExpectOutcome(run, "extraction failed");
  EXPECT_EQ(run.out, "");

  int written = 0;
  for (const auto& [name, text] : inputs_) {
    fs::path output = root_ / "batch" / (name.substr(0, name.size() - 4) + ".json");
    if (!fs::exists(output)) continue;
    ++written;
    // Whole and for this input only: one result naming the file and its own invoice number.
    json results = json::parse(ReadFile(output), nullptr, false);
    ASSERT_TRUE(results.is_array() && results.size() == 1) << output;
    EXPECT_EQ(results[0]["filename"], "batch/" + name) << "the path as the file list has it";
    std::string number = text.substr(text.find("INV-"));
    number.pop_back();
    EXPECT_EQ(results[0]["field_results"][0]["result"]["value"], number) << output;
  }
  if (run.exitStatus == 0) {
    EXPECT_EQ(written, files_);
  }
  // Nothing else appears beside the inputs: no temporary or partial files.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root_ / "batch")) ++entries;
  EXPECT_EQ(entries, files_ + written);
}

TEST_F(SoakE2e, ReadEveryFileIntoOneOutput) {
  RunResult run = RunUnderFaults({"read", "-o", "all.txt", "batch/*.txt"});
  ExpectOutcome(run, "read failed");
  EXPECT_EQ(run.out, "");

  // The combined output is a sequence of whole texts, each one after its mark, each input's once.
  std::string all = ReadFile(root_ / "all.txt");
  std::map<std::string, int> seen;
  size_t at = 0;
  while (at < all.size()) {
    ASSERT_EQ(all.compare(at, kBom.size(), kBom), 0) << "a result that is not whole at " << at;
    at += kBom.size();
    size_t next = all.find(kBom, at);
    if (next == std::string::npos) next = all.size();
    ++seen[all.substr(at, next - at)];
    at = next;
  }
  std::map<std::string, int> expected;
  for (const auto& [name, text] : inputs_) expected[text] = 0;
  for (const auto& [text, count] : seen) {
    ASSERT_TRUE(expected.count(text)) << "not an input's text: " << text;
    EXPECT_EQ(count, 1) << text;
  }
  if (run.exitStatus == 0) {
    EXPECT_EQ(seen.size(), inputs_.size());
  }
}

}  // namespace
}  // namespace pelko::e2e
