// kill -9 at random moments of a run of the real pelko-e2e binary, for each processing command:
// the program cannot tidy up, so it leaves temporary documents behind. Its ledger names them by
// id, or, for those whose create answer never reached the killed program, by the upload's hash
// and size. One more run of the command, or `pelko cleanup`, then leaves the account with exactly
// the documents it held before the trial; among those are copies of an input file, which must
// never be taken for the run's own.
//
// PELKO_KILL_TRIALS sets the trials per command (3 by default; tests/soak/run uses 20),
// PELKO_KILL_FILES the files per run (200).

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <random>
#include <set>

#include "client/ledger_format.h"
#include "emulator_fixture.h"
#include "run_binary.h"
#include "soak_support.h"

namespace pelko::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using std::chrono::milliseconds;
using Ids = std::vector<std::string>;
using IdSet = std::set<std::string>;

const std::string kPelko = PELKO_E2E_BIN;
const int kKept = 2;  // documents the account holds on purpose throughout

// Runs the program and kills it `moment` after its start, unless it has ended by then.
RunResult RunKilled(RunOptions options, milliseconds moment) {
  std::promise<pid_t> pid;
  options.started = [&pid](pid_t started) { pid.set_value(started); };
  auto run = std::async(std::launch::async, [&] { return RunBinary(kPelko, options); });
  auto begun = std::chrono::steady_clock::now();
  pid_t child = pid.get_future().get();
  if (run.wait_until(begun + moment) != std::future_status::ready) KillAtOnce(child);
  return run.get();
}

struct Command {
  std::string name;
  std::vector<std::string> args;
  // The same command over one file, as the run after a kill.
  std::vector<std::string> again;
};

const Command kCommands[] = {
    {"extract -o",
     {"extract", "-f", "json", "-o", "out.json", "invoices", "batch/*.txt"},
     {"extract", "-f", "json", "-o", "out.json", "invoices", "batch/f0000.txt"}},
    {"classify -m",
     {"classify", "-f", "json", "-m", "doctypes", "batch/*.txt"},
     {"classify", "-f", "json", "-m", "doctypes", "batch/f0000.txt"}},
    {"read -m", {"read", "-m", "batch/*.txt"}, {"read", "-m", "batch/f0000.txt"}},
    {"redact -m",
     {"redact", "-m", "with-extractor", "invoices", "batch/*.txt"},
     {"redact", "-m", "with-extractor", "invoices", "batch/f0000.txt"}},
};

IdSet Minus(const IdSet& a, const IdSet& b) {
  IdSet out;
  for (const std::string& id : a) {
    if (!b.count(id)) out.insert(id);
  }
  return out;
}

class KillE2e : public EmulatorTest {
 protected:
  void SetUp() override {
    EmulatorTest::SetUp();
    if (HasFatalFailure()) return;
    root_ = fs::path(home()) / "work";
  }

  RunOptions Options(const std::vector<std::string>& command) const {
    RunOptions options;
    options.args = {"--client-id", "test-id", "--client-secret", "test-secret"};
    options.args.insert(options.args.end(), command.begin(), command.end());
    options.workDir = root_.string();
    options.timeout = std::chrono::minutes(2);
    return options;
  }

  // Removes what earlier runs wrote (a read's outputs would match the next run's pattern).
  void ClearOutputs() {
    for (const auto& entry : fs::directory_iterator(root_ / "batch")) {
      if (!inputs_.count(entry.path().filename().string())) fs::remove(entry.path());
    }
    fs::remove(root_ / "out.json");
  }

  fs::path LedgerDir() const { return fs::path(home()) / ".local/state/pelko/ledger"; }

  struct Ledgers {
    IdSet outstanding;   // the ids every ledger lists as outstanding
    int unanswered = 0;  // their uploads without an answer
    int files = 0;
  };
  Ledgers Listed() const {
    Ledgers ledgers;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(LedgerDir(), ec)) {
      ++ledgers.files;
      LedgerContents contents = ReadLedger(ReadFile(entry.path()));
      ledgers.outstanding.insert(contents.outstanding.begin(), contents.outstanding.end());
      ledgers.unanswered += static_cast<int>(contents.unanswered.size());
    }
    return ledgers;
  }

  IdSet Held() {
    auto state = control().State();
    EXPECT_TRUE(state.ok()) << state.error().Text();
    IdSet ids;
    if (state.ok()) {
      for (const json& d : state->at("documents")) ids.insert(d.at("id").get<std::string>());
    }
    return ids;
  }

  // A fresh account holding kKept copies of the first input, with every request a little late,
  // so that a run lasts long enough to be caught at any stage.
  IdSet StartTrial(int seed) {
    ClearOutputs();
    EXPECT_FALSE(control().Reset(true));
    auto kept = control().PreloadDocuments(inputs_.at("f0000.txt"), kKept);
    EXPECT_TRUE(kept.ok()) << kept.error().Text();
    EXPECT_FALSE(control().SetLatency(2, 20, seed));
    return kept.ok() ? IdSet(kept->begin(), kept->end()) : IdSet{};
  }

  fs::path root_;
  std::map<std::string, std::string> inputs_;
};

TEST_F(KillE2e, AtRandomMomentsOfEveryCommand) {
  const int files = EnvCount("PELKO_KILL_FILES", 200);
  const int trials = EnvCount("PELKO_KILL_TRIALS", 3);
  inputs_ = MakeInvoices(root_ / "batch", files);
  std::mt19937 random(20270117);

  for (const Command& command : kCommands) {
    SCOPED_TRACE(command.name);
    StartTrial(5);
    auto start = std::chrono::steady_clock::now();
    RunResult whole = RunBinary(kPelko, Options(command.args));
    auto length =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_EQ(whole.exitStatus, 0) << whole.err;
    ASSERT_EQ(Listed().files, 0) << "a whole run leaves no ledger";

    int killed = 0, left = 0, listed = 0, goneUnlisted = 0, neverReceived = 0;
    for (int trial = 0; trial < trials; ++trial) {
      SCOPED_TRACE("trial " + std::to_string(trial));
      const IdSet kept = StartTrial(5 + trial);
      milliseconds moment(std::uniform_int_distribution<long>(0, length.count())(random));
      RunResult run = RunKilled(Options(command.args), moment);
      SCOPED_TRACE("killed after " + std::to_string(moment.count()) + " ms");
      if (run.termSignal == 0) {
        EXPECT_EQ(run.exitStatus, 0) << "ended before the kill: " << run.err;
        continue;
      }
      ++killed;
      // Requests of the killed program may still be at work in the emulator; let them finish.
      auto settled = control().WaitForCounters([](const Counters& c) { return c.inFlight == 0; });
      ASSERT_TRUE(settled.ok()) << settled.error().Text();

      // What the kill left: the run's documents still held, and what the ledgers say. Each
      // document the ledger cannot name has an upload without an answer.
      const IdSet leftover = Minus(Held(), kept);
      const Ledgers ledgers = Listed();
      const IdSet& inLedgers = ledgers.outstanding;
      EXPECT_LE(ledgers.files, 1);
      const IdSet unlisted = Minus(leftover, inLedgers);
      EXPECT_GE(ledgers.unanswered, static_cast<int>(unlisted.size()));
      // The service's side: uploads it answered less deletions it answered are what it holds.
      auto log = control().RequestLog();
      ASSERT_TRUE(log.ok()) << log.error().Text();
      long created = 0, deleted = 0;
      for (const LoggedRequest& r : *log) {
        created += r.method == "POST" && r.path == "/documents" && r.status == 201;
        deleted += r.method == "DELETE" && r.status == 204;
      }
      EXPECT_EQ(created - deleted, static_cast<long>(leftover.size()));
      left += static_cast<int>(leftover.size());
      listed += static_cast<int>(inLedgers.size() - Minus(inLedgers, leftover).size());
      goneUnlisted += static_cast<int>(Minus(inLedgers, leftover).size());
      neverReceived += static_cast<int>(unlisted.size());

      // One more run (or the cleanup command, every other trial) deletes all of them.
      ASSERT_FALSE(control().SetLatency(0, 0));
      const int toDelete = static_cast<int>(leftover.size());
      if (trial % 2 == 0) {
        RunResult cleanup = RunBinary(kPelko, Options({"cleanup"}));
        EXPECT_EQ(cleanup.exitStatus, 0) << cleanup.err;
        EXPECT_EQ(cleanup.out, "Deleted " + std::to_string(toDelete) +
                                   " temporary documents left by earlier runs.\n");
      } else {
        ClearOutputs();
        RunResult again = RunBinary(kPelko, Options(command.again));
        EXPECT_EQ(again.exitStatus, 0) << again.err;
        EXPECT_EQ(again.err, toDelete == 0 ? ""
                                           : "Deleted " + std::to_string(toDelete) +
                                                 " temporary documents left by an earlier "
                                                 "run.\n");
      }
      EXPECT_EQ(Held(), kept) << "what the account held before the trial";
      EXPECT_EQ(Listed().files, 0) << "every ledger cleaned away";
      if (HasFailure()) return;
    }
    std::printf(
        "[ figures  ] %s: %d kill -9 trials over %d files (a whole run %lld ms), %d killed "
        "mid-run; %d documents left behind, all deleted by the next run: %d named in a ledger, "
        "%d whose create answer was never received, found by their upload's hash; %d more "
        "ledger ids already deleted (404); none left\n",
        command.name.c_str(), trials, files, static_cast<long long>(length.count()), killed, left,
        listed, neverReceived, goneUnlisted);
  }
}

}  // namespace
}  // namespace pelko::e2e
