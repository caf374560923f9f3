// Many runs on one account with the real pelko-e2e against the emulator: runs that wait for
// document slots taken by other clients (at the start, mid-run, side by side) and the shares of
// one list of inputs that --shard gives to separate runs.

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "emulator_fixture.h"
#include "run_binary.h"
#include "test_files.h"
#include "testing/temp_dir.h"

namespace pelko::e2e {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;
using Names = std::vector<std::string>;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

const std::string kPelko = PELKO_E2E_BIN;
// Options puts these first on the command line of every run, so the runs under test and the "other
// client" in OthersDelete log in as one account.
const Words kCredentials = {"--client-id", "test-id", "--client-secret", "test-secret"};
// The line pelko prints on standard error, newline included. Several tests compare it with the
// whole of r.err, so a second copy or any other message fails them.
const std::string kWaiting = "Waiting for free document slots...\n";

// getline drops the newline and gives no empty last line for a text that ends in one, so
// Lines(r.out).back() is the last line that was printed.
Names Lines(const std::string& text) {
  Names lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// A pelko run on a thread of its own, for tests that act while it runs.
class BackgroundRun {
 public:
  // The thread works on this object through `this`, so the object must stay where it is. Its
  // thread and atomic members rule out copying and moving, so a vector has to hold such runs by
  // pointer.
  BackgroundRun(RunOptions options) {
    options.started = [this](pid_t p) { pid_ = p; };
    thread_ = std::thread([this, options = std::move(options)] {
      result_ = RunBinary(kPelko, options);
      // Set after result_ is stored, so a true Done() means RunBinary has returned.
      done_ = true;
    });
  }
  // A failed ASSERT leaves the test body early. The join then waits for the run instead of
  // destroying a joinable thread, which would end the whole test program.
  ~BackgroundRun() {
    if (thread_.joinable()) thread_.join();
  }
  bool Done() const { return done_; }
  // Zero until RunBinary has called `started`. As kill() with 0 signals the caller's whole process
  // group, use this only once the run is known to be going; the interrupt tests first wait for one
  // of its requests.
  pid_t Pid() const { return pid_; }
  // Waits for the run's end.
  RunResult Result() {
    // After the join result_ can be read without a lock. The check allows a second call, and lets
    // the destructor follow a call to Result.
    if (thread_.joinable()) thread_.join();
    return result_;
  }

 private:
  // pid_ and done_ are atomic because the test reads them while the run is going. result_ is a
  // plain member and may only be read after the join.
  std::atomic<pid_t> pid_{0};
  std::atomic<bool> done_{false};
  RunResult result_;
  std::thread thread_;
};

// Each test gets a reset emulator, an empty HOME and an empty directory "work" to run pelko in.
class SharedAccountE2e : public EmulatorTest {
 protected:
  void SetUp() override {
    EmulatorTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so the failure has to be
    // looked up here before going on.
    if (HasFatalFailure()) return;
    fs::create_directories(Work());
  }

  // Only the documents of the other client may be left at the end of a test: those pelko uploaded
  // must be gone by then, also after an interrupt.
  void TearDown() override { ExpectDocumentsHeld(othersHeld_); }

  fs::path Work() const { return fs::path(temp_.path()) / "work"; }

  RunOptions Options(const Words& args) const {
    RunOptions options;
    options.args = kCredentials;
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.workDir = Work().string();
    return options;
  }
  RunResult Pelko(const Words& args) { return RunBinary(kPelko, Options(args)); }

  Counters GetCounters() {
    auto counters = control().GetCounters();
    EXPECT_TRUE(counters.ok()) << counters.error().Text();
    // When the counters can't be fetched the failure is recorded and the test goes on with a
    // default object, rather than reading a value that isn't there.
    return counters.ok() ? *counters : Counters{};
  }

  // `count` small invoices work/<dir>/f000.txt ..., each with its own invoice number
  // "<dir>-<i>", their names in list order.
  Names MakeBatch(int count, const std::string& dir) {
    Names names;
    for (int i = 0; i < count; ++i) {
      char name[32];
      // Three padded digits make the order of names the order of numbers, up to 1000 files. The
      // invoice number has no padding: batch/f007.txt holds "batch-7". ExpectExtractionsOf relies
      // on both forms.
      std::snprintf(name, sizeof name, "f%03d.txt", i);
      WriteFile(Work() / dir / name,
                "INVOICE\nInvoice Number: " + dir + "-" + std::to_string(i) + "\n");
      names.push_back(dir + "/" + name);
    }
    return names;
  }

  // The ids of the documents the account holds.
  std::set<std::string> HeldIds() {
    auto state = control().State();
    EXPECT_TRUE(state.ok()) << state.error().Text();
    std::set<std::string> ids;
    if (!state.ok()) return ids;
    for (const auto& doc : (*state)["documents"]) ids.insert(doc["id"].get<std::string>());
    return ids;
  }

  // Another client of the account stores `count` documents (past the slot limit if need be).
  std::vector<std::string> OthersStore(int count) {
    auto ids = control().PreloadDocuments("someone else's document", count);
    EXPECT_TRUE(ids.ok()) << ids.error().Text();
    if (!ids.ok()) return {};
    // Counted only once the documents are stored, so TearDown expects what the account really got.
    // A test that resets the emulator after this call must set othersHeld_ back to 0.
    othersHeld_ += count;
    return *ids;
  }

  // Another client deletes documents, with pelko's own delete command.
  void OthersDelete(const std::vector<std::string>& ids) {
    Words args = {"delete", "document"};
    args.insert(args.end(), ids.begin(), ids.end());
    // This is a real pelko run against the same emulator, so its requests appear in the counters
    // and the log beside those of the run under test.
    RunResult r = Pelko(args);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    othersHeld_ -= static_cast<long>(ids.size());
  }

  // The uploads the service turned away as full, from its log.
  long TurnedAway() {
    // The log is needed because the "POST /documents" counter includes both accepted and refused
    // uploads; only the status 409 tells them apart.
    auto log = control().RequestLog();
    EXPECT_TRUE(log.ok()) << log.error().Text();
    if (!log.ok()) return 0;
    return std::count_if(log->begin(), log->end(), [](const LoggedRequest& r) {
      return r.method == "POST" && r.path == "/documents" && r.status == 409;
    });
  }

  // Checks that a JSON extraction output holds exactly the results of `names`, each with the
  // invoice number of its own file.
  void ExpectExtractionsOf(const fs::path& output, const Names& names) {
    // With exceptions switched off, broken or empty JSON gives a discarded value, which fails the
    // is_array check below instead of throwing. That ASSERT leaves only this helper; the calling
    // test goes on.
    json results = json::parse(ReadFile(output), nullptr, false);
    ASSERT_TRUE(results.is_array()) << output;
    std::map<std::string, std::string> numbers;
    for (const auto& result : results) {
      // Stays empty when a result has no such field, and the comparison at the end then shows the
      // file with an empty number.
      std::string number;
      for (const auto& field : result["field_results"]) {
        if (field["field_name"] == "Invoice Number") number = field["result"]["text"];
      }
      // The map keeps one entry per file name, so a result written twice would go unseen in the
      // final comparison. The failed emplace is what reveals it.
      EXPECT_TRUE(numbers.emplace(result["filename"].get<std::string>(), number).second)
          << result["filename"] << " written twice";
    }
    std::map<std::string, std::string> expected;
    for (const auto& name : names) {
      const std::string dir = name.substr(0, name.rfind('/'));
      // Takes the three digits after the first "/f": "tree/d2/f007.txt" gives 7, and with the
      // directory "tree/d2" the expected number is "tree/d2-7". A subdirectory starting with "f"
      // would break this.
      const int i = std::stoi(name.substr(name.find("/f") + 2, 3));
      expected[name] = dir + "-" + std::to_string(i);
    }
    // Comparing whole maps finds missing files, files that don't belong, and numbers that came
    // from another file.
    EXPECT_EQ(numbers, expected);
  }

  TempDir temp_{"pelko-shared-e2e-"};
  long othersHeld_ = 0;
};

// --- Waiting for slots ---------------------------------------------------------------------------

TEST_F(SharedAccountE2e, ThreeRunsSideBySideShareTheFreeSlots) {
  // Another client holds 20 documents: the three runs, each starting with the 10 free slots,
  // have to share them.
  OthersStore(20);
  // A false result means the setting was accepted. The delay makes requests last long enough for
  // the three runs to overlap.
  ASSERT_FALSE(control().SetLatency(20, 20));
  std::vector<Names> inputs;
  std::vector<std::unique_ptr<BackgroundRun>> runs;
  for (const std::string dir : {"one", "two", "three"}) {
    inputs.push_back(MakeBatch(40, dir));
    runs.push_back(std::make_unique<BackgroundRun>(
        Options({"extract", "-f", "json", "-o", dir + ".json", "--wait-for-slots", "--summary-json",
                 dir + ".summary.json", "invoices", dir + "/*.txt"})));
  }
  long waits = 0;
  // All three runs are already going; this loop only collects them in order, so a slow first run
  // doesn't hold up the others.
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(inputs[i].front());
    RunResult r = runs[i]->Result();
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string dir = inputs[i].front().substr(0, inputs[i].front().find('/'));
    ExpectExtractionsOf(Work() / (dir + ".json"), inputs[i]);
    json summary = json::parse(ReadFile(Work() / (dir + ".summary.json")), nullptr, false);
    ASSERT_TRUE(summary.is_object());
    EXPECT_EQ(summary["counts"]["ok"], 40);
    for (const auto& file : summary["files"]) waits += file["slot_waits"].get<long>();
  }
  Counters counters = GetCounters();
  // The 20 documents of the other client and at most 10 of the three runs together.
  EXPECT_LE(counters.documentsHeldMax, 30);
  const long turnedAway = TurnedAway();
  EXPECT_GT(turnedAway, 0) << "the runs never met a full account";
  EXPECT_EQ(waits, turnedAway) << "every turned-away upload is a slot wait in its summary";
  // 3 x 40 = 120 accepted uploads, plus one request for each refusal. A refused file is uploaded
  // again later, so it adds a POST but no document, and the deletes stay at 120.
  EXPECT_EQ(counters.Route("POST /documents"), 120 + turnedAway);
  EXPECT_EQ(counters.Route("DELETE /documents/{id}"), 120);
}

TEST_F(SharedAccountE2e, AFullAccountAtTheStartIsWaitedForUntilAnotherClientDeletes) {
  const std::vector<std::string> others = OthersStore(30);
  Names inputs = MakeBatch(10, "batch");
  BackgroundRun run(Options({"extract", "-f", "json", "-o", "out.json", "--wait-for-slots",
                             "--summary-json", "summary.json", "invoices", "batch/*.txt"}));
  // Long enough for two polls and for the waiting message, which the interrupt test below expects
  // within 2.5 seconds.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_FALSE(run.Done()) << "the run must wait for a free slot";
  Counters waiting = GetCounters();
  EXPECT_EQ(waiting.Route("POST /documents"), 0) << "nothing may be uploaded into a full account";
  EXPECT_GE(waiting.Route("GET /documents"), 2) << "the run polls the account";

  // Four of 30 slots become free for ten files, so the run has to reuse slots by deleting its own
  // documents as it goes.
  const std::vector<std::string> deleted(others.begin(), others.begin() + 4);
  OthersDelete(deleted);
  RunResult r = run.Result();
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.err, kWaiting);
  ExpectExtractionsOf(Work() / "out.json", inputs);

  // Compared by id and not by number: a run that deleted a document of the other client and left
  // one of its own would still hold the count at 26.
  std::set<std::string> untouched(others.begin() + 4, others.end());
  EXPECT_EQ(HeldIds(), untouched) << "the other client's documents stay as they were";
  EXPECT_LE(GetCounters().documentsHeldMax, 30);
  json summary = json::parse(ReadFile(Work() / "summary.json"), nullptr, false);
  ASSERT_TRUE(summary.is_object());
  // The account stays full through the 3 second sleep and until the delete run reaches it, which
  // has to outweigh the time the run needs before its first poll.
  EXPECT_GE(summary["slot_wait_ms"].get<long>(), 3000) << summary.dump();
}

TEST_F(SharedAccountE2e, SlotsTakenMidRunAreWaitedForAndEveryFileSucceeds) {
  Names inputs = MakeBatch(60, "batch");
  ASSERT_FALSE(control().SetLatency(20, 20));
  BackgroundRun run(Options({"extract", "-k", "-f", "json", "-o", "out.json", "--wait-for-slots",
                             "--summary-json", "summary.json", "invoices", "batch/*.txt"}));
  // Ten deletes show that the run is well under way, with up to 50 of its 60 files still to finish
  // when the slots are taken.
  auto busy = control().WaitForCounters(
      [](const Counters& c) { return c.Route("DELETE /documents/{id}") >= 10; });
  ASSERT_TRUE(busy.ok()) << busy.error().Text();
  // Another client takes every slot for two seconds, then frees them again.
  const std::vector<std::string> others = OthersStore(30);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_FALSE(run.Done());
  OthersDelete(others);

  RunResult r = run.Result();
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  ExpectExtractionsOf(Work() / "out.json", inputs);
  json summary = json::parse(ReadFile(Work() / "summary.json"), nullptr, false);
  ASSERT_TRUE(summary.is_object());
  EXPECT_EQ(summary["counts"]["ok"], 60);
  long waits = 0;
  for (const auto& file : summary["files"]) waits += file["slot_waits"].get<long>();
  EXPECT_GT(waits, 0);
  // Each refused upload must be booked as a wait of some file. The most documents held at once is
  // not checked here, as the other client's 30 come on top of those the run holds at that moment.
  EXPECT_EQ(waits, TurnedAway());
  EXPECT_GT(summary["slot_wait_ms"].get<long>(), 0);
  // 60 deletes by the run and 30 by OthersDelete, which uses the same route.
  EXPECT_EQ(GetCounters().Route("DELETE /documents/{id}"), 60 + 30);
}

TEST_F(SharedAccountE2e, ALongStallIsSaidOnceAndShownOnTheBar) {
  Names inputs = MakeBatch(10, "batch");
  ASSERT_FALSE(control().SetLatency(20, 20));
  BackgroundRun run(Options({"extract", "-p", "--workers", "2", "-f", "json", "-o", "out.json",
                             "--wait-for-slots", "invoices", "batch/*.txt"}));
  // Two of ten files are done, so with two workers there is work left that meets the full account.
  auto busy = control().WaitForCounters(
      [](const Counters& c) { return c.Route("DELETE /documents/{id}") >= 2; });
  ASSERT_TRUE(busy.ok()) << busy.error().Text();
  const std::vector<std::string> others = OthersStore(30);
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  OthersDelete(others);
  RunResult r = run.Result();
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  ExpectExtractionsOf(Work() / "out.json", inputs);
  const size_t said = r.err.find(kWaiting);
  ASSERT_NE(said, std::string::npos) << r.err;
  // The search starts one character after the first hit, so it finds only a second copy. The mark
  // on the bar doesn't count, because it begins with a small "w".
  EXPECT_EQ(r.err.find(kWaiting, said + 1), std::string::npos) << "said once: " << r.err;
  EXPECT_NE(r.err.find("] (waiting for free document slots)\n"), std::string::npos) << r.err;
  // The bar is drawn once more after the stall, full and without the mark.
  EXPECT_TRUE(r.err.ends_with("Processing file [10/10] [" + std::string(68, '=') + "]\n"))
      << "the last drawing is no longer marked: " << r.err;
}

TEST_F(SharedAccountE2e, AnInterruptWhileWaitingEndsTheRunAtOnceAndQuietly) {
  const struct Case {
    const char* name;
    std::chrono::milliseconds before;  // after the first poll
    std::string err;
  } cases[] = {
      {"before the wait is reported", std::chrono::milliseconds(0), ""},
      {"after the wait is reported", std::chrono::milliseconds(2500), kWaiting},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(control().Reset(true));
    // The reset emptied the account. Without this line TearDown would expect 60 documents after
    // the second case instead of 30.
    othersHeld_ = 0;
    OthersStore(30);
    MakeBatch(5, "batch");
    BackgroundRun run(Options({"read", "-o", "out.txt", "--wait-for-slots", "--summary-json",
                               "summary.json", "batch/*.txt"}));
    // The first poll proves that the process is up and has seen the account, so the delay of the
    // case is counted from there and not from the start of the program.
    auto polled = control().WaitForCounters(
        [](const Counters& counters) { return counters.Route("GET /documents") >= 1; });
    ASSERT_TRUE(polled.ok()) << polled.error().Text();
    std::this_thread::sleep_for(c.before);
    // A run that had already ended would leave a process id that no longer belongs to it, so no
    // signal may be sent.
    ASSERT_FALSE(run.Done());
    const auto interrupted = Clock::now();
    ::kill(run.Pid(), SIGINT);
    RunResult r = run.Result();
    EXPECT_LT(Clock::now() - interrupted, std::chrono::seconds(2));
    EXPECT_EQ(r.exitStatus, 0);
    // Compared whole: the interrupt itself adds no message, and before the wait is reported there
    // is none at all.
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(GetCounters().Route("POST /documents"), 0);
    json summary = json::parse(ReadFile(Work() / "summary.json"), nullptr, false);
    ASSERT_TRUE(summary.is_object());
    EXPECT_EQ(summary["counts"]["not_started"], 5);
  }
}

TEST_F(SharedAccountE2e, AnInterruptDuringAStallMidRunEndsTheRunQuietly) {
  MakeBatch(20, "batch");
  ASSERT_FALSE(control().SetLatency(20, 20));
  BackgroundRun run(
      Options({"extract", "--workers", "2", "-f", "json", "-o", "out.json", "--wait-for-slots",
               "--summary-json", "summary.json", "invoices", "batch/*.txt"}));
  auto busy = control().WaitForCounters(
      [](const Counters& c) { return c.Route("DELETE /documents/{id}") >= 2; });
  ASSERT_TRUE(busy.ok()) << busy.error().Text();
  // These stay until the end, so only the interrupt can finish the run. TearDown then expects
  // exactly 30, which means the interrupted run must have cleaned up its own documents.
  OthersStore(30);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  ASSERT_FALSE(run.Done());
  const auto interrupted = Clock::now();
  ::kill(run.Pid(), SIGINT);
  RunResult r = run.Result();
  EXPECT_LT(Clock::now() - interrupted, std::chrono::seconds(2));
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, kWaiting);
  json summary = json::parse(ReadFile(Work() / "summary.json"), nullptr, false);
  ASSERT_TRUE(summary.is_object());
  EXPECT_GT(summary["counts"]["ok"].get<int>(), 0);
  EXPECT_LT(summary["counts"]["ok"].get<int>(), 20);
  // The stall lasts about 2500 ms, but files that already had a slot may still finish in its first
  // moments; 500 ms are left for that.
  EXPECT_GE(summary["slot_wait_ms"].get<long>(), 2000);
}

TEST_F(SharedAccountE2e, WithoutTheFlagAFullAccountStillFailsAndRequestsAreUnchanged) {
  Names inputs = MakeBatch(3, "batch");
  // The same run with and without the flag on an account with free slots: the same requests.
  std::vector<std::multiset<std::string>> routes;
  for (bool flag : {false, true}) {
    ASSERT_FALSE(control().Reset(true));
    ASSERT_FALSE(control().SetLatency(20, 20));
    Words args = {"extract", "-f", "json", "--workers", "1", "invoices", "batch/*.txt"};
    // Inserted after "extract", since the command has to stay first. The summary is asked for only
    // with the flag, so run.json is read only in that pass.
    if (flag) args.insert(args.begin() + 1, {"--wait-for-slots", "--summary-json", "run.json"});
    RunResult r = Pelko(args);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "");
    if (flag) {
      json summary = json::parse(ReadFile(Work() / "run.json"), nullptr, false);
      ASSERT_TRUE(summary.is_object());
      EXPECT_EQ(summary["slot_wait_ms"], 0) << "slots were free: no waiting";
      for (const auto& file : summary["files"]) EXPECT_EQ(file["slot_waits"], 0);
    }
    auto log = control().RequestLog();
    ASSERT_TRUE(log.ok()) << log.error().Text();
    // A multiset ignores the order of requests but keeps repeats, so one extra poll in the run
    // with the flag would make the two differ.
    std::multiset<std::string> seen;
    for (const auto& request : *log) {
      // Document ids differ from run to run.
      std::string path = request.path;
      if (path.starts_with("/documents/")) {
        // Searches behind the prefix for the end of the id and keeps what follows:
        // "/documents/abc/x?y" becomes "/documents/{id}/x?y", and "/documents/abc" becomes
        // "/documents/{id}".
        const size_t end = path.find_first_of("/?", std::string("/documents/").size());
        path = "/documents/{id}" + (end == std::string::npos ? "" : path.substr(end));
      }
      seen.insert(request.method + " " + path + " " + std::to_string(request.status));
    }
    routes.push_back(seen);
  }
  EXPECT_EQ(routes[0], routes[1]);

  ASSERT_FALSE(control().Reset(true));
  OthersStore(30);
  RunResult full = Pelko({"extract", "-k", "invoices", "batch/*.txt"});
  EXPECT_EQ(full.exitStatus, 1);
  EXPECT_EQ(full.err, "Error: extraction failed: all document slots are full.\n");
  Counters counters = GetCounters();
  EXPECT_EQ(counters.requestsTotal, 2) << "the token and the document list, nothing else";
  EXPECT_EQ(counters.Route("GET /documents"), 1);
}

// --- Shards
// ----------------------------------------------------------------------------------------

TEST_F(SharedAccountE2e, ShardsOfATreeTogetherProcessEveryInputOnce) {
  Names inputs;
  for (int d = 0; d < 4; ++d) {
    Names part = MakeBatch(25, "tree/d" + std::to_string(d));
    inputs.insert(inputs.end(), part.begin(), part.end());
  }
  Names sorted = inputs;
  std::sort(sorted.begin(), sorted.end());

  // Each dry run lists its share: every third of the sorted inputs.
  std::set<std::string> listed;
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    const std::string shard = std::to_string(k) + "/3";
    RunResult r = Pelko({"extract", "-m", "-f", "json", "--dry-run", "--shard", shard, "invoices",
                         "tree/**/*.txt"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    Names lines = Lines(r.out);
    ASSERT_FALSE(lines.empty());
    // 100 inputs in three shards: 34 + 33 + 33, the odd one going to the first.
    const size_t share = k == 1 ? 34 : 33;
    EXPECT_EQ(lines.back(), "Would process " + std::to_string(share) +
                                " files, 30 at a time (30 free document slots).")
        << r.out;
    lines.pop_back();
    ASSERT_EQ(lines.size(), share);
    for (size_t i = 0; i < lines.size(); ++i) {
      // Shard k takes the sorted inputs k-1, k+2, k+5 and so on: shard 2 starts with 1, 4, 7, and
      // the last input of shard 1 is 0 + 3 x 33 = 99.
      const std::string& input = sorted[static_cast<size_t>(k - 1) + 3 * i];
      EXPECT_EQ(lines[i], input + " -> " + fs::path(input).replace_extension(".json").string());
      EXPECT_TRUE(listed.insert(input).second) << input << " in two shards";
    }
  }
  // No input was listed twice, so 100 entries mean that none was left out either.
  EXPECT_EQ(listed.size(), inputs.size());
  EXPECT_EQ(GetCounters().Route("POST /documents"), 0);

  // The shards run one after the other: every output is written once, from its own input.
  for (int k = 1; k <= 3; ++k) {
    RunResult r = Pelko({"extract", "-m", "-f", "json", "--shard", std::to_string(k) + "/3",
                         "invoices", "tree/**/*.txt"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
  }
  // One upload per input over the three runs: a file handled by two shards would raise the number.
  EXPECT_EQ(GetCounters().Route("POST /documents"), 100);
  for (const auto& input : inputs) {
    ExpectExtractionsOf(Work() / fs::path(input).replace_extension(".json"), {input});
  }

  // A list names the same inputs; with the outputs there a shard skips all of its share.
  std::string list;
  for (const auto& input : inputs) list += input + "\n";
  WriteFile(Work() / "list.txt", list);
  RunResult fromList = Pelko({"extract", "-m", "-f", "json", "--from-list", "list.txt", "--shard",
                              "2/3", "--dry-run", "invoices"});
  RunResult fromGlob = Pelko(
      {"extract", "-m", "-f", "json", "--shard", "2/3", "--dry-run", "invoices", "tree/**/*.txt"});
  // Equal output means the share depends on the inputs and not on whether a list or a pattern
  // named them.
  EXPECT_EQ(fromList.out, fromGlob.out);
  RunResult again =
      Pelko({"extract", "-m", "-f", "json", "--skip-existing", "--from-list", "list.txt", "--shard",
             "2/3", "--summary-json", "summary.json", "invoices"});
  EXPECT_EQ(again.exitStatus, 0) << again.err;
  EXPECT_EQ(again.err, "Skipped 33 files whose output is up to date.\n");
  json summary = json::parse(ReadFile(Work() / "summary.json"), nullptr, false);
  ASSERT_TRUE(summary.is_object());
  // Skipped files still appear in the summary, but only those of this shard, not the other 67 of
  // the list.
  EXPECT_EQ(summary["files"].size(), 33u);
  EXPECT_EQ(summary["counts"]["skipped"], 33);
  EXPECT_FALSE(summary.contains("slot_wait_ms")) << "only runs that wait for slots say so";
  EXPECT_EQ(GetCounters().Route("POST /documents"), 100);
}

TEST_F(SharedAccountE2e, BadShardsAreRefusedBeforeAnythingIsSent) {
  MakeBatch(2, "batch");
  // In turn: K below 1, K above N, N of zero, no slash, a third part, letters, a sign, and no
  // value.
  for (const char* shard : {"0/3", "4/3", "1/0", "3", "1/3/3", "a/b", "-1/3", ""}) {
    SCOPED_TRACE(shard);
    // Joined with "=", so that "-1/3" arrives as the value of --shard and can't be taken for an
    // option of its own.
    RunResult r = Pelko({"read", "--shard=" + std::string(shard), "batch/*.txt"});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: --shard must be K/N with 1 <= K <= N.\n");
  }
  // Not even a token was requested, so the value is checked before the first contact with the
  // service.
  EXPECT_EQ(GetCounters().requestsTotal, 0);
}

}  // namespace
}  // namespace pelko::e2e
