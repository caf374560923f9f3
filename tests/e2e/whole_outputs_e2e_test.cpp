// Output files of the real pelko-e2e binary that are whole or absent: a read -m run killed with
// SIGKILL at random moments leaves under each output name either the complete result or what the
// name held before, and only pelko's own hidden temporary files beside them, which the next run in
// that directory removes. Where a tmpfs can be mounted, TMPDIR is one far too small for a result,
// so the results can only go straight into their outputs' own temporary files.

#include <sys/mount.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <random>
#include <set>

#include "emulator_fixture.h"
#include "platform/pending_file.h"
#include "run_binary.h"
#include "test_files.h"

namespace pelko::e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Words = std::vector<std::string>;

const std::string kPelko = PELKO_E2E_BIN;
const std::string kBom = "\xEF\xBB\xBF";
const Words kCredentials = {"--client-id", "test-id", "--client-secret", "test-secret"};
constexpr int kFiles = 6;

// Runs pelko and kills it `moment` after its start, unless it has ended by then.
RunResult RunKilled(const RunOptions& options, milliseconds moment) {
  std::promise<pid_t> pid;
  RunOptions withPid = options;
  withPid.started = [&pid](pid_t started) { pid.set_value(started); };
  auto run = std::async(std::launch::async, [&] { return RunBinary(kPelko, withPid); });
  auto begun = std::chrono::steady_clock::now();
  pid_t child = pid.get_future().get();
  if (run.wait_until(begun + moment) != std::future_status::ready) KillAtOnce(child);
  return run.get();
}

class WholeOutputsE2e : public EmulatorTest {
 protected:
  void SetUp() override {
    EmulatorTest::SetUp();
    if (HasFatalFailure()) return;
    dir_ = fs::path(home()) / "batch";
    tmp_ = fs::path(home()) / "tmpfs";
    fs::create_directories(tmp_);
    tmpfs_ = ::mount("tmpfs", tmp_.c_str(), "tmpfs", 0, "size=1m") == 0;
    // Texts of a few MB, so that a result takes a while to arrive and to be written.
    for (int i = 0; i < kFiles; ++i) {
      std::string text;
      while (text.size() < 3 * 1024 * 1024) {
        text += "INVOICE " + std::to_string(i) + " line " + std::to_string(text.size()) + "\n";
      }
      WriteFile(dir_ / Name(i, ".in"), text);
      expected_.push_back(kBom + text);
      WriteFile(dir_ / Name(i, ".ocr.txt"), "what was there before");
    }
  }

  void TearDown() override {
    if (tmpfs_) ::umount2(tmp_.c_str(), MNT_DETACH);
    EmulatorTest::TearDown();
  }

  static std::string Name(int i, const std::string& extension) {
    return "f" + std::to_string(i) + extension;
  }

  RunOptions Options() const {
    RunOptions options;
    options.args = kCredentials;
    options.args.insert(options.args.end(), {"read", "-m", "batch/*.in"});
    options.workDir = home();
    options.env = {{"TMPDIR", tmp_.string()}};
    return options;
  }

  // Every output holds the old text or the whole result; every other new name is pelko's own
  // temporary file. Returns how many of those there are.
  int CheckOutputs() {
    std::set<std::string> known;
    for (int i = 0; i < kFiles; ++i) {
      known.insert(Name(i, ".in"));
      known.insert(Name(i, ".ocr.txt"));
      std::string output = ReadFile(dir_ / Name(i, ".ocr.txt"));
      EXPECT_TRUE(output == "what was there before" || output == expected_[static_cast<size_t>(i)])
          << Name(i, ".ocr.txt") << " holds " << output.size() << " bytes";
    }
    int temporary = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      std::string name = entry.path().filename().string();
      if (known.count(name)) continue;
      EXPECT_TRUE(IsPendingFileName(name)) << name;
      ++temporary;
    }
    EXPECT_TRUE(fs::is_empty(tmp_)) << "nothing is left in TMPDIR";
    return temporary;
  }

  fs::path dir_;
  fs::path tmp_;
  bool tmpfs_ = false;
  std::vector<std::string> expected_;
};

TEST_F(WholeOutputsE2e, KilledRunsLeaveWholeResultsAndTheNextRunTidiesUp) {
  ASSERT_FALSE(control().SetLatency(5, 40));
  auto begun = std::chrono::steady_clock::now();
  RunResult full = RunBinary(kPelko, Options());
  auto length = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - begun);
  ASSERT_EQ(full.exitStatus, 0) << full.err;
  EXPECT_EQ(CheckOutputs(), 0);
  for (int i = 0; i < kFiles; ++i) WriteFile(dir_ / Name(i, ".ocr.txt"), "what was there before");

  std::mt19937 random(std::random_device{}());
  int leftovers = 0;
  for (int trial = 0; trial < 8; ++trial) {
    // Uploads in flight at a kill still become documents that the killed run never learnt of and
    // no later run can find; emptying the account keeps them from filling its 30 slots.
    ASSERT_FALSE(control().Reset(/*keepCredentials=*/true));
    ASSERT_FALSE(control().SetLatency(5, 40));
    milliseconds moment(std::uniform_int_distribution<long>(0, length.count())(random));
    SCOPED_TRACE("killed after " + std::to_string(moment.count()) + " ms");
    RunResult killed = RunKilled(Options(), moment);
    leftovers += CheckOutputs();
    // Requests of the killed run may still be at work in the emulator; let them finish.
    auto settled = control().WaitForCounters([](const Counters& c) { return c.inFlight == 0; });
    ASSERT_TRUE(settled.ok()) << settled.error().Text();
  }

  ASSERT_FALSE(control().Reset(/*keepCredentials=*/true));
  RunResult again = RunBinary(kPelko, Options());
  ASSERT_EQ(again.exitStatus, 0) << again.err;
  EXPECT_EQ(CheckOutputs(), 0) << "the next run removes what killed runs left";
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_EQ(ReadFile(dir_ / Name(i, ".ocr.txt")), expected_[static_cast<size_t>(i)]);
  }
  RecordProperty("temporaryFilesLeftByKills", leftovers);
}

TEST_F(WholeOutputsE2e, AWriteFailingPartWayLeavesTheOldFilesAndNoTemporaryOne) {
  // Files may grow to 1 MB only, and the signal that would end pelko for it is ignored: the
  // write that crosses the limit fails with "file too large".
  RunOptions options = Options();
  options.args.insert(options.args.begin(),
                      {"-c", "trap '' XFSZ; ulimit -f 2048; exec \"$0\" \"$@\"", kPelko});
  RunResult r = RunBinary("/bin/sh", options);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.err.find("file too large"), std::string::npos) << r.err;
  EXPECT_EQ(CheckOutputs(), 0);
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_EQ(ReadFile(dir_ / Name(i, ".ocr.txt")), "what was there before");
  }
}

}  // namespace
}  // namespace pelko::e2e
