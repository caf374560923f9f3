// Ctrl+C at random moments of a run of the real pelko-e2e binary, for each processing command:
// the program ends quietly with status 0, takes every temporary document away again, and leaves
// only whole outputs: a combined JSON output is a valid array of complete objects, and each file
// of a -m run is complete. A second Ctrl+C soon after the first changes none of that. Also an
// interrupt while a request waits to be retried, which ends the wait at once and reports the
// refused attempt's error.
//
// PELKO_INTERRUPT_TRIALS sets the trials per command (3 by default; tests/soak/run uses 20),
// PELKO_INTERRUPT_FILES the files per run (200).

#include <signal.h>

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

}  // namespace
}  // namespace pelko::e2e
