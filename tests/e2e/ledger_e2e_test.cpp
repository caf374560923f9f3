// The ledger of temporary documents with the real pelko-e2e binary against the emulator: what a
// run leaves behind when its deletions fail or its create answers are lost, how the run itself,
// the next run or `pelko cleanup` deletes it and nothing else, whose ledgers are left alone, and
// the ledger's place, modes and contents.

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <set>

#include "client/ledger_format.h"
#include "emulator_fixture.h"
#include "platform/sha256.h"
#include "run_binary.h"
#include "test_files.h"

namespace pelko::e2e {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;
using Ids = std::vector<std::string>;
using nlohmann::json;

const std::string kPelko = PELKO_E2E_BIN;

// One processing command over the files it is given, writing its results where they do not
// get in the way.
struct Command {
  std::string name;
  Words args;
};

const Command kCommands[] = {
    {"read", {"read", "-m"}},
    {"extract", {"extract", "-f", "json", "invoices"}},
    {"classify", {"classify", "doctypes"}},
    {"redact", {"redact", "-m", "with-extractor", "invoices"}},
};

class LedgerE2e : public EmulatorTest {
 protected:
  void SetUp() override {
    EmulatorTest::SetUp();
    if (HasFatalFailure()) return;
    // Inside the temporary HOME, which goes away with everything in it.
    work_ = fs::path(home()) / "work";
    for (int i = 0; i < 20; ++i) {
      WriteFile(work_ / ("f" + std::to_string(i) + ".txt"),
                "INVOICE\nInvoice Number: INV-" + std::to_string(i) + "\n");
    }
  }

  fs::path LedgerDir() const { return fs::path(home()) / ".local/state/pelko/ledger"; }

  static std::vector<fs::path> Ledgers(const fs::path& dir) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
  }
  std::vector<fs::path> Ledgers() const { return Ledgers(LedgerDir()); }

  // The outstanding ids of every ledger in `dir`, in file and creation order.
  static Ids Listed(const fs::path& dir) {
    Ids ids;
    for (const fs::path& ledger : Ledgers(dir)) {
      for (std::string& id : ReadLedger(ReadFile(ledger)).outstanding) ids.push_back(id);
    }
    return ids;
  }

  static Words Files(int count) {
    Words files;
    for (int i = 0; i < count; ++i) files.push_back("f" + std::to_string(i) + ".txt");
    return files;
  }

  // pelko-e2e with `clientId` (the emulator's secret) and `args`, in the work directory.
  RunResult Pelko(const Words& args, const std::string& clientId = "test-id",
                  const std::map<std::string, std::string>& env = {}) {
    RunOptions options;
    options.args = {"--client-id", clientId, "--client-secret", "test-secret"};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.workDir = work_.string();
    options.env = env;
    return RunBinary(kPelko, options);
  }
  RunResult Process(const Command& command, int files, const std::string& clientId = "test-id",
                    const std::map<std::string, std::string>& env = {}) {
    Words args = command.args;
    for (const std::string& f : Files(files)) args.push_back(f);
    return Pelko(args, clientId, env);
  }

  // `pelko cleanup` succeeds and says it deleted `count` documents.
  void ExpectCleanupDeletes(int count) {
    RunResult cleanup = Pelko({"cleanup"});
    EXPECT_EQ(cleanup.exitStatus, 0) << cleanup.err;
    EXPECT_EQ(cleanup.out,
              "Deleted " + std::to_string(count) + " temporary documents left by earlier runs.\n");
  }

  // Every deletion answered 503 from now on, so every run's deletions fail after their retries.
  void FailDeletions() {
    ScriptedAnswer unavailable;
    unavailable.method = "DELETE";
    unavailable.path = "/documents/*";
    unavailable.times = 1000000;
    unavailable.status = 503;
    unavailable.body = json{{"message", "busy"}};
    ASSERT_FALSE(control().Script(unavailable));
  }

  // The ids of the documents the account holds, in creation order.
  Ids Held() {
    auto state = control().State();
    EXPECT_TRUE(state.ok()) << state.error().Text();
    Ids ids;
    if (state.ok()) {
      for (const json& d : state->at("documents")) ids.push_back(d.at("id"));
    }
    return ids;
  }

  Ids Preload(int count) {
    auto ids = control().PreloadDocuments("kept on purpose", count);
    EXPECT_TRUE(ids.ok()) << ids.error().Text();
    return ids.ok() ? *ids : Ids{};
  }

  std::vector<LoggedRequest> Log() {
    auto log = control().RequestLog();
    EXPECT_TRUE(log.ok()) << log.error().Text();
    return log.ok() ? *log : std::vector<LoggedRequest>{};
  }

  // Runs `args` in the background and kills it with SIGKILL (or sends it `signal`) once `ready`
  // holds for the counters.
  RunResult RunKilledWhen(const Words& args, const std::function<bool(const Counters&)>& ready,
                          int signal = SIGKILL) {
    std::promise<pid_t> pid;
    RunOptions options;
    options.args = {"--client-id", "test-id", "--client-secret", "test-secret"};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.workDir = work_.string();
    options.started = [&pid](pid_t started) { pid.set_value(started); };
    auto run = std::async(std::launch::async, [&] { return RunBinary(kPelko, options); });
    pid_t child = pid.get_future().get();
    auto waited = control().WaitForCounters(ready);
    EXPECT_TRUE(waited.ok()) << waited.error().Text();
    if (signal == SIGKILL) {
      KillAtOnce(child);
    } else {
      ::kill(child, signal);
    }
    return run.get();
  }

  // The next `times` uploads make their document, and their answer is lost: dropped, or late.
  void LoseCreateAnswers(int times, int lateMs = 0) {
    ScriptedAnswer lost;
    lost.method = "POST";
    lost.path = "/documents";
    lost.times = times;
    lost.action =
        lateMs > 0 ? ScriptedAnswer::Action::kServeLate : ScriptedAnswer::Action::kServeThenDrop;
    lost.lateMs = lateMs;
    ASSERT_FALSE(control().Script(lost));
  }

  // Copies of input f0.txt stored in the account on purpose, with its very bytes.
  Ids PreloadCopies(int count) {
    auto ids = control().PreloadDocuments(ReadFile(work_ / "f0.txt"), count);
    EXPECT_TRUE(ids.ok()) << ids.error().Text();
    return ids.ok() ? *ids : Ids{};
  }

  static Ids Concat(Ids a, const Ids& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  fs::path work_;
};

TEST_F(LedgerE2e, FailedDeletionsAreDeletedFirstByTheNextRun) {
  for (const Command& command : kCommands) {
    SCOPED_TRACE(command.name);
    ASSERT_FALSE(control().Reset());
    const Ids kept = Preload(2);
    FailDeletions();
    RunResult failed = Process(command, 3);
    // As before the ledger: the run stands and the failed deletions are reported nowhere.
    EXPECT_EQ(failed.exitStatus, 0) << failed.err;
    EXPECT_EQ(failed.err, "");
    const Ids held = Held();
    ASSERT_EQ(held.size(), 5u);
    const Ids left(held.begin() + 2, held.end());
    ASSERT_EQ(Ledgers().size(), 1u);
    const Ids listed = Listed(LedgerDir());
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()),
              std::set<std::string>(left.begin(), left.end()));

    ASSERT_FALSE(control().ClearScripts());
    const size_t before = Log().size();
    RunResult next = Process(command, 1);
    EXPECT_EQ(next.exitStatus, 0) << next.err;
    EXPECT_EQ(next.err, "Deleted 3 temporary documents left by an earlier run.\n");
    EXPECT_EQ(Held(), kept);
    EXPECT_TRUE(Ledgers().empty());

    // The token, the three deletions, and only then the free slots and the run itself.
    std::vector<LoggedRequest> log = Log();
    ASSERT_GE(log.size(), before + 6);
    Words sent;
    for (size_t i = before; i < before + 6; ++i) sent.push_back(log[i].method + " " + log[i].path);
    EXPECT_EQ(sent, (Words{"POST /oauth/token", "DELETE /documents/" + listed[0],
                           "DELETE /documents/" + listed[1], "DELETE /documents/" + listed[2],
                           "GET /documents", "POST /documents"}));
    for (size_t i = before + 1; i < before + 4; ++i) EXPECT_EQ(log[i].status, 204);
  }
}

TEST_F(LedgerE2e, LedgerIsPrivateNamesTheAccountAndHoldsNoSecret) {
  FailDeletions();
  RunResult failed = Process(kCommands[1], 1);
  ASSERT_EQ(failed.exitStatus, 0) << failed.err;
  ASSERT_EQ(Ledgers().size(), 1u);
  const fs::path ledger = Ledgers()[0];
  EXPECT_EQ(FileMode(ledger), 0600);
  for (const char* dir :
       {".local", ".local/state", ".local/state/pelko", ".local/state/pelko/ledger"}) {
    EXPECT_EQ(FileMode(fs::path(home()) / dir), 0700) << dir;
  }
  const std::string text = ReadFile(ledger);
  EXPECT_EQ(text.rfind(LedgerHeader({emulator().baseUrl(), "test-id"}), 0), 0u) << text;
  EXPECT_EQ(text.find("test-secret"), std::string::npos) << text;
  EXPECT_EQ(ReadLedger(text).outstanding, Held());
}

TEST_F(LedgerE2e, StateHomeFromTheEnvironmentHoldsTheLedger) {
  const fs::path state = fs::path(home()) / "xdg-state";
  const std::map<std::string, std::string> env = {{"XDG_STATE_HOME", state.string()}};
  FailDeletions();
  ASSERT_EQ(Process(kCommands[2], 2, "test-id", env).exitStatus, 0);
  EXPECT_EQ(Ledgers(state / "pelko/ledger").size(), 1u);
  EXPECT_FALSE(fs::exists(fs::path(home()) / ".local")) << "nothing under the default place";

  ASSERT_FALSE(control().ClearScripts());
  RunResult elsewhere = Pelko({"cleanup"});
  EXPECT_EQ(elsewhere.out, "Deleted 0 temporary documents left by earlier runs.\n");
  RunResult there = Pelko({"cleanup"}, "test-id", env);
  EXPECT_EQ(there.out, "Deleted 2 temporary documents left by earlier runs.\n");
  EXPECT_TRUE(Held().empty());
}

TEST_F(LedgerE2e, NoDocumentNoLedger) {
  // Uploads refused: no document was ever created, so not even the directory is made.
  ScriptedAnswer refused;
  refused.method = "POST";
  refused.path = "/documents";
  refused.status = 400;
  refused.body = json{{"message", "no uploads today"}};
  ASSERT_FALSE(control().Script(refused));
  RunResult failed = Process(kCommands[1], 1);
  EXPECT_EQ(failed.exitStatus, 1);
  EXPECT_FALSE(fs::exists(fs::path(home()) / ".local"));

  // A run that deleted all of its documents leaves HOME as it found it.
  RunResult whole = Process(kCommands[1], 4);
  EXPECT_EQ(whole.exitStatus, 0) << whole.err;
  EXPECT_EQ(whole.err, "");
  EXPECT_FALSE(fs::exists(fs::path(home()) / ".local"));
}

TEST_F(LedgerE2e, CleanupCommandDeletesOnlyWhatLedgersList) {
  RunResult nothing = Pelko({"cleanup"});
  EXPECT_EQ(nothing.exitStatus, 0);
  EXPECT_EQ(nothing.out, "Deleted 0 temporary documents left by earlier runs.\n");
  EXPECT_EQ(nothing.err, "");
  auto counters = control().GetCounters();
  ASSERT_TRUE(counters.ok());
  EXPECT_EQ(counters->requestsTotal, 0) << "nothing to clean, nothing sent";

  const Ids kept = Preload(3);
  FailDeletions();
  ASSERT_EQ(Process(kCommands[0], 2).exitStatus, 0);
  const Ids listed = Listed(LedgerDir());
  ASSERT_EQ(listed.size(), 2u);

  // Deletions still failing: the first error, and the ledger kept.
  RunResult refused = Pelko({"cleanup"});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "Error: cleanup failed: Error deleting document " + listed[0] +
                             ": Unexpected HTTP response 503.\n");
  EXPECT_EQ(Listed(LedgerDir()), listed);

  // One of them deleted meanwhile by other means: 404 counts as deleted, but is not counted.
  ASSERT_FALSE(control().ClearScripts());
  RunResult byHand = Pelko({"delete", "document", listed[0]});
  ASSERT_EQ(byHand.exitStatus, 0) << byHand.err;
  RunResult cleaned = Pelko({"cleanup"});
  EXPECT_EQ(cleaned.exitStatus, 0) << cleaned.err;
  EXPECT_EQ(cleaned.out, "Deleted 1 temporary documents left by earlier runs.\n");
  EXPECT_EQ(cleaned.err, "");
  EXPECT_EQ(Held(), kept);
  EXPECT_TRUE(Ledgers().empty());
}

TEST_F(LedgerE2e, OtherAccountsLedgersAreLeftAlone) {
  ASSERT_FALSE(control().SetCredentials("other-id", "test-secret", 3600));
  FailDeletions();
  ASSERT_EQ(Process(kCommands[2], 2, "other-id").exitStatus, 0);
  const Ids theirs = Held();
  ASSERT_EQ(theirs.size(), 2u);
  ASSERT_FALSE(control().ClearScripts());

  // Another client id on the same service: neither the documents nor the ledger are its own.
  ASSERT_FALSE(control().SetCredentials("test-id", "test-secret", 3600));
  RunResult mine = Process(kCommands[2], 1);
  EXPECT_EQ(mine.exitStatus, 0) << mine.err;
  EXPECT_EQ(mine.err, "");
  EXPECT_EQ(Pelko({"cleanup"}).out, "Deleted 0 temporary documents left by earlier runs.\n");
  EXPECT_EQ(Held(), theirs);
  EXPECT_EQ(Ledgers().size(), 1u);

  ASSERT_FALSE(control().SetCredentials("other-id", "test-secret", 3600));
  EXPECT_EQ(Pelko({"cleanup"}, "other-id").out,
            "Deleted 2 temporary documents left by earlier runs.\n");
  EXPECT_TRUE(Held().empty());
}

TEST_F(LedgerE2e, RunningProcessesNeverCleanEachOther) {
  // A holds one document while its extraction hangs; its ledger is locked all that time.
  ScriptedAnswer hang;
  hang.method = "POST";
  hang.path = "/documents/*/extract/*";
  hang.action = ScriptedAnswer::Action::kHang;
  ASSERT_FALSE(control().Script(hang));
  auto a = std::async(std::launch::async, [&] { return Process(kCommands[1], 1); });
  auto waiting = control().WaitForCounters([](const Counters& c) {
    return c.Route("POST /documents/{id}/extract/{name}") == 1 && c.documentsHeld == 1;
  });
  ASSERT_TRUE(waiting.ok()) << waiting.error().Text();
  const Ids held = Held();
  ASSERT_EQ(Listed(LedgerDir()), held) << "A's ledger lists its document";

  // Neither a cleanup nor another processing command touches A's document meanwhile.
  EXPECT_EQ(Pelko({"cleanup"}).out, "Deleted 0 temporary documents left by earlier runs.\n");
  RunResult b = Process(kCommands[2], 3);
  EXPECT_EQ(b.exitStatus, 0) << b.err;
  EXPECT_EQ(b.err, "");
  EXPECT_EQ(Held(), held);
  for (const LoggedRequest& r : Log()) EXPECT_NE(r.path, "/documents/" + held[0]) << r.method;

  // Released (the hung extraction is retried), A deletes its own document itself.
  ASSERT_FALSE(control().Release());
  RunResult aRun = a.get();
  EXPECT_EQ(aRun.exitStatus, 0) << aRun.err;
  EXPECT_EQ(aRun.err, "");
  EXPECT_TRUE(Held().empty());
  EXPECT_TRUE(Ledgers().empty());
}

TEST_F(LedgerE2e, TwoRunsSideBySideDeleteOnlyTheirOwnDocuments) {
  ASSERT_FALSE(control().SetLatency(2, 20, 7));
  auto extract = std::async(std::launch::async, [&] { return Process(kCommands[1], 20); });
  // The second run starts, and looks for ledgers to clean, while the first holds documents.
  auto holding = control().WaitForCounters([](const Counters& c) { return c.documentsHeld > 0; });
  ASSERT_TRUE(holding.ok()) << holding.error().Text();
  auto classify = std::async(std::launch::async, [&] { return Process(kCommands[2], 20); });
  for (RunResult run : {extract.get(), classify.get()}) {
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
  }
  // Every document deleted exactly once, each by the run that made it: a deletion of another
  // run's document would make one of the two answer 404.
  long uploads = 0, deletions = 0;
  for (const LoggedRequest& r : Log()) {
    if (r.method == "POST" && r.path == "/documents") ++uploads;
    if (r.method != "DELETE") continue;
    ++deletions;
    EXPECT_EQ(r.status, 204) << r.path;
  }
  EXPECT_EQ(uploads, 40);
  EXPECT_EQ(deletions, 40);
  EXPECT_TRUE(Held().empty());
  EXPECT_TRUE(Ledgers().empty());
}

TEST_F(LedgerE2e, AnswersLostOnEveryAttemptLeaveNoDocument) {
  for (const Command& command : kCommands) {
    SCOPED_TRACE(command.name);
    ASSERT_FALSE(control().Reset());
    const Ids copies = PreloadCopies(2);
    // f0.txt first, alone, so that it takes all four lost answers; f1.txt then goes as usual.
    LoseCreateAnswers(4);
    Words args = command.args;
    args.insert(args.end(), {"-k", "--workers", "1", "f0.txt", "f1.txt"});
    RunResult run = Pelko(args);
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_NE(run.err.find("f0.txt"), std::string::npos) << run.err;
    EXPECT_EQ(Held(), copies) << "the four documents made are gone, the copies stay";
    EXPECT_TRUE(Ledgers().empty());

    // Four uploads made four documents (answers dropped), one more for f1.txt; the run lists
    // the account once at its end and deletes the four, and nothing else.
    long made = 0, listings = 0, deleted = 0;
    for (const LoggedRequest& r : Log()) {
      made += r.method == "POST" && r.path == "/documents" && r.status == 201;
      listings += r.method == "GET" && r.path == "/documents";
      if (r.method == "DELETE") {
        ++deleted;
        EXPECT_EQ(r.status, 204) << r.path;
        for (const std::string& copy : copies) EXPECT_NE(r.path, "/documents/" + copy);
      }
    }
    EXPECT_EQ(made, 5);
    EXPECT_EQ(listings, 2) << "the free slots, and once at the end";
    EXPECT_EQ(deleted, 5);
  }
}

TEST_F(LedgerE2e, OneLostAnswerIsDeletedAtTheEndOfTheRun) {
  const Ids copies = PreloadCopies(1);
  LoseCreateAnswers(1);
  RunResult run = Process(kCommands[1], 1);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Held(), copies);
  EXPECT_TRUE(Ledgers().empty());
  Words sent;
  for (const LoggedRequest& r : Log()) {
    sent.push_back(r.method + " " + (r.path.rfind("/documents", 0) == 0 ? "/documents" : r.path));
  }
  EXPECT_EQ(sent,
            (Words{"POST /oauth/token", "GET /documents", "POST /documents", "POST /documents",
                   "POST /documents", "DELETE /documents", "GET /documents", "DELETE /documents"}));
}

TEST_F(LedgerE2e, AnswersLostAmongParallelUploadsLeaveNoDocument) {
  const Ids copies = PreloadCopies(2);
  // Ten of the twenty files' uploads lose their answer once, whichever they are.
  LoseCreateAnswers(10);
  RunResult run = Process(kCommands[2], 20);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Held(), copies);
  EXPECT_TRUE(Ledgers().empty());
  long made = 0, deleted = 0;
  for (const LoggedRequest& r : Log()) {
    made += r.method == "POST" && r.path == "/documents" && r.status == 201;
    deleted += r.method == "DELETE" && r.status == 204;
  }
  EXPECT_EQ(made, 30);
  EXPECT_EQ(deleted, 30);
}

TEST_F(LedgerE2e, AnInterruptedRunStillDeletesTheDocumentOfItsLostAnswer) {
  const Ids copies = PreloadCopies(1);
  LoseCreateAnswers(1);
  ScriptedAnswer hang;
  hang.method = "POST";
  hang.path = "/documents/*/extract/*";
  hang.action = ScriptedAnswer::Action::kHang;
  ASSERT_FALSE(control().Script(hang));
  // The first upload's answer is lost, the retry's arrives, and Ctrl+C comes during extraction.
  RunResult run = RunKilledWhen(
      Concat(kCommands[1].args, {"f0.txt"}),
      [](const Counters& c) { return c.Route("POST /documents/{id}/extract/{name}") == 1; },
      SIGINT);
  EXPECT_EQ(run.termSignal, 0);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  ASSERT_FALSE(control().Release());
  EXPECT_EQ(Held(), copies);
  EXPECT_TRUE(Ledgers().empty());
}

TEST_F(LedgerE2e, AnAnswerLaterThanTheTimeLimitLeavesNoDocument) {
  // pelko-e2e gives an exchange 3 s; the service answers the upload after 5 s.
  const Ids copies = PreloadCopies(1);
  LoseCreateAnswers(1, 5000);
  RunResult run = Process(kCommands[1], 1);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("timed out"), std::string::npos) << run.err;
  EXPECT_EQ(Held(), copies);
  EXPECT_TRUE(Ledgers().empty());
  ASSERT_FALSE(control().Release());
  long uploads = 0;
  for (const LoggedRequest& r : Log()) uploads += r.method == "POST" && r.path == "/documents";
  EXPECT_EQ(uploads, 1) << "a timed-out exchange is not retried";
}

TEST_F(LedgerE2e, AnswerNotYetReceivedAtAKillIsDeletedByTheNextRunOrCleanup) {
  for (bool byCleanup : {true, false}) {
    SCOPED_TRACE(byCleanup ? "cleanup" : "next run");
    ASSERT_FALSE(control().Reset());
    const Ids copies = PreloadCopies(1);
    LoseCreateAnswers(1, 60000);
    RunResult killed = RunKilledWhen(Concat(kCommands[1].args, {"f0.txt"}), [](const Counters& c) {
      return c.documentsHeld == 2 && c.inFlight == 1;
    });
    EXPECT_NE(killed.termSignal, 0);
    ASSERT_FALSE(control().Release());
    ASSERT_EQ(Held().size(), 2u);
    ASSERT_EQ(Ledgers().size(), 1u);
    ASSERT_TRUE(Listed(LedgerDir()).empty()) << "no create answer, so no id in the ledger";
    if (byCleanup) {
      ExpectCleanupDeletes(1);
    } else {
      RunResult next = Process(kCommands[1], 1);
      EXPECT_EQ(next.exitStatus, 0) << next.err;
      EXPECT_EQ(next.err, "Deleted 1 temporary documents left by an earlier run.\n");
    }
    EXPECT_EQ(Held(), copies);
    EXPECT_TRUE(Ledgers().empty());
  }
}

TEST_F(LedgerE2e, AnUploadOfTheSameFileInALiveRunMakesADocumentAmbiguous) {
  const Ids copies = PreloadCopies(1);
  // L uploads f0.txt, and the service holds on to it without an answer.
  ScriptedAnswer hang;
  hang.method = "POST";
  hang.path = "/documents";
  hang.action = ScriptedAnswer::Action::kHang;
  ASSERT_FALSE(control().Script(hang));
  auto live = std::async(std::launch::async, [&] { return Process(kCommands[1], 1); });
  auto hung = control().WaitForCounters([](const Counters& c) { return c.inFlight == 1; });
  ASSERT_TRUE(hung.ok()) << hung.error().Text();
  // K uploads the same file, the service makes its document, and K is killed unanswered.
  LoseCreateAnswers(1, 60000);
  RunResult killed = RunKilledWhen(Concat(kCommands[1].args, {"f0.txt"}), [](const Counters& c) {
    return c.documentsHeld == 2 && c.inFlight == 2;
  });
  EXPECT_NE(killed.termSignal, 0);
  const Ids withLost = Held();
  ASSERT_EQ(withLost.size(), 2u);

  // L's upload may still make that very document: nobody can tell yet, so it stays.
  ExpectCleanupDeletes(0);
  EXPECT_EQ(Held(), withLost);

  // L's hung attempt ends without an answer and its retry succeeds. Its own lost answer could be
  // K's document, which K's ledger may claim too, so L leaves its ledger for later.
  ASSERT_FALSE(control().Release());
  RunResult l = live.get();
  EXPECT_EQ(l.exitStatus, 0) << l.err;
  EXPECT_EQ(Held(), withLost);
  EXPECT_EQ(Ledgers().size(), 2u);

  // Both have ended: K's upload made the document, L's made none that is left.
  ExpectCleanupDeletes(1);
  EXPECT_EQ(Held(), copies);
  EXPECT_TRUE(Ledgers().empty());
}

TEST_F(LedgerE2e, RefusedUploadsAndLedgersWithoutTheListAreSettledWithoutDeleting) {
  const Ids copies = PreloadCopies(1);
  // A refusal says that no document was made: nothing to look for at the end.
  ScriptedAnswer refused;
  refused.method = "POST";
  refused.path = "/documents";
  refused.status = 400;
  refused.body = json{{"message", "no uploads today"}};
  ASSERT_FALSE(control().Script(refused));
  EXPECT_EQ(Process(kCommands[1], 1).exitStatus, 1);
  long listings = 0;
  for (const LoggedRequest& r : Log()) listings += r.method == "GET";
  EXPECT_EQ(listings, 1);
  EXPECT_TRUE(Ledgers().empty());

  // A dead run's ledger that does not say what the account held before: its upload of f0.txt
  // cannot be told from the copy, which stays; the upload is settled and the ledger goes.
  const std::string content = ReadFile(work_ / "f0.txt");
  Sha256 hash;
  hash.Update(content);
  ASSERT_TRUE(fs::create_directories(LedgerDir()));
  WriteFile(LedgerDir() / "0000000000000001.ledger",
            LedgerHeader({emulator().baseUrl(), "test-id"}) +
                LedgerUploadLine(1, hash.HexDigest(), static_cast<int64_t>(content.size())));
  ExpectCleanupDeletes(0);
  EXPECT_EQ(Held(), copies);
  EXPECT_TRUE(Ledgers().empty());
}

}  // namespace
}  // namespace pelko::e2e
