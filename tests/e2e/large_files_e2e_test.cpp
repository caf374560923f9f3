// Large files through the real pelko-e2e binary and the emulator: uploads and results stream
// through bounded memory (peak RSS measured with /usr/bin/time, against the same command on a
// small file), results never wait in TMPDIR, and a retried upload sends the whole file again.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>

#include "emulator_fixture.h"
#include "run_binary.h"
#include "test_files.h"

namespace pelko::e2e {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

const std::string kPelko = PELKO_E2E_BIN;
// The same with the production time limit per exchange: a gigabyte takes longer than the tests'.
const std::string kPatientPelko = PELKO_E2E_PATIENT_BIN;
const std::string kBom = "\xEF\xBB\xBF";
const Words kCredentials = {"--client-id", "test-id", "--client-secret", "test-secret"};
// How much more than on a small file pelko may use however large its file: its chunks and
// buffers (about 1 MB; 6 MB under ThreadSanitizer's shadow), never the file, and every file here
// is larger. Growth over the same command on a small file, not a ceiling, because a sanitized
// build's own memory alone exceeds what the plain binary needs.
constexpr long kMaxGrowthKb = 16 * 1024;

// `size` bytes of printable text, lines of varying content, so that a byte in the wrong place
// shows.
std::string TextOf(size_t size) {
  std::mt19937 random(7);
  std::string text;
  text.reserve(size);
  while (text.size() < size) {
    text += "line " + std::to_string(text.size()) + " " + std::to_string(random()) + "\n";
  }
  text.resize(size);
  return text;
}

class LargeFilesE2e : public EmulatorTest {
 protected:
  void SetUp() override {
    EmulatorTest::SetUp();
    if (HasFatalFailure()) return;
    dir_ = fs::path(home()) / "files";
    fs::create_directories(dir_);
  }

  // pelko under /usr/bin/time: its result, and its peak resident set in KiB (-1 if unknown).
  std::pair<RunResult, long> Measured(const Words& args, const std::string& pelko = kPelko) {
    RunOptions options;
    options.args = {"-f", "maxrss %M", "-o", (dir_ / "rss").string(), pelko};
    options.args.insert(options.args.end(), kCredentials.begin(), kCredentials.end());
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.workDir = dir_.string();
    RunResult r = RunBinary("/usr/bin/time", options);
    std::string rss = ReadFile(dir_ / "rss");
    size_t at = rss.rfind("maxrss ");
    long kb = at == std::string::npos ? -1 : std::stol(rss.substr(at + 7));
    return {r, kb};
  }

  // Peak RSS of `args` run on small.bin, a 4 KiB file, after the large one's run.
  long SmallFileRssKb(const Words& args, const std::string& pelko = kPelko) {
    WriteFile(dir_ / "small.bin", TextOf(4096));
    auto [r, kb] = Measured(args, pelko);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_GT(kb, 0);
    return kb;
  }

  fs::path dir_;
};

TEST_F(LargeFilesE2e, AGigabyteUploadNeedsLittleMemory) {
  {
    int fd = ::open((dir_ / "big.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);  // sparse: costs no disk
    ::close(fd);
  }
  auto [r, rssKb] = Measured({"classify", "doctypes", "big.bin"}, kPatientPelko);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_GT(rssKb, 0);
  auto log = control().RequestLog();
  ASSERT_TRUE(log.ok()) << log.error().Text();
  size_t uploaded = 0;
  for (const LoggedRequest& q : *log) {
    if (q.method == "POST" && q.path == "/documents") uploaded = q.bodySize;
  }
  EXPECT_EQ(uploaded, size_t{1} << 30);
  EXPECT_LT(rssKb - SmallFileRssKb({"classify", "doctypes", "small.bin"}, kPatientPelko),
            kMaxGrowthKb);
}

TEST_F(LargeFilesE2e, LargeResultsStreamToEachDestination) {
  const std::string text = TextOf(40 << 20);
  WriteFile(dir_ / "scan.txt", text);
  struct Case {
    std::string name;
    Words args;
    fs::path output;
    Words small;
  };
  const std::vector<Case> cases = {
      {"-m", {"read", "-m", "scan.txt"}, dir_ / "scan.ocr.txt", {"read", "-m", "small.bin"}},
      {"-o",
       {"read", "-o", "out.txt", "scan.txt"},
       dir_ / "out.txt",
       {"read", "-o", "small.txt", "small.bin"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [r, rssKb] = Measured(c.args);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_GT(rssKb, 0);
    EXPECT_TRUE(ReadFile(c.output) == kBom + text) << "the result differs from the file";
    EXPECT_LT(rssKb - SmallFileRssKb(c.small), kMaxGrowthKb);
  }
}

// TMPDIR on a tmpfs is memory, and this one is far too small for one result: every result goes
// beside its output (with -m straight into the output's own temporary file), or, for standard
// output, into the state directory; nothing is left in TMPDIR.
TEST_F(LargeFilesE2e, ResultsOfAnySizeNeverWaitInTmpdir) {
  const fs::path tmp = dir_ / "tmpfs";
  fs::create_directories(tmp);
  if (::mount("tmpfs", tmp.c_str(), "tmpfs", 0, "size=4m") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  struct Unmount {
    const fs::path& at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{tmp};

  // Each result is larger than the whole TMPDIR and than what pelko keeps in memory, yet the 30
  // together stay small on disk: inputs, the service's copies and the outputs each hold them all.
  const std::string body = TextOf(6 << 20);
  constexpr int kFiles = 30;
  for (int i = 0; i < kFiles; ++i) {
    WriteFile(dir_ / ("scan" + std::to_string(i) + ".txt"),
              "scan " + std::to_string(i) + "\n" + body);
  }
  auto expected = [&](int i) { return kBom + "scan " + std::to_string(i) + "\n" + body; };
  struct Case {
    std::string name;
    Words args;
    int files;           // scan0 ... are the inputs
    std::string output;  // empty: standard output
  };
  const std::vector<Case> cases = {
      {"-m", {"read", "-m", "scan*.txt"}, kFiles, ""},
      {"-o", {"read", "-o", "out/all.txt", "scan0.txt"}, 1, "out/all.txt"},
      {"standard output", {"read", "scan1.txt"}, 1, ""},
  };
  fs::create_directories(dir_ / "out");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.args = kCredentials;
    options.args.insert(options.args.end(), c.args.begin(), c.args.end());
    options.workDir = dir_.string();
    options.env = {{"TMPDIR", tmp.string()}};
    options.timeout = std::chrono::minutes(5);
    RunResult r = RunBinary(kPelko, options);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    if (c.name == "-m") {
      for (int i = 0; i < kFiles; ++i) {
        EXPECT_TRUE(ReadFile(dir_ / ("scan" + std::to_string(i) + ".ocr.txt")) == expected(i))
            << "result " << i << " differs from its file";
      }
    } else if (!c.output.empty()) {
      EXPECT_TRUE(ReadFile(dir_ / c.output) == expected(0)) << "the result differs from the file";
    } else {
      EXPECT_TRUE(r.out == expected(1)) << "the result differs from the file";
    }
    EXPECT_TRUE(fs::is_empty(tmp)) << "nothing is left in TMPDIR";
    struct statvfs usage {};
    ASSERT_EQ(::statvfs(tmp.c_str(), &usage), 0);
    EXPECT_EQ(usage.f_blocks, usage.f_bfree) << "TMPDIR holds nothing, not even an unnamed file";
  }
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
  }
}

// The test build's time limit is 3 s of silence: over a slow link, an upload and its result that
// each take longer than that still go through, at the first attempt.
TEST_F(LargeFilesE2e, ASteadyTransferOutlastsTheTimeLimit) {
  const std::string text = TextOf(1500 * 1000);
  WriteFile(dir_ / "scan.txt", text);
  ASSERT_FALSE(control().SetLink(300'000, 300'000));  // 5 s each way
  RunOptions options;
  options.args = kCredentials;
  options.args.insert(options.args.end(), {"read", "-o", "out.txt", "scan.txt"});
  options.workDir = dir_.string();
  auto start = std::chrono::steady_clock::now();
  RunResult r = RunBinary(kPelko, options);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_TRUE(ReadFile(dir_ / "out.txt") == kBom + text) << "the result differs from the file";
  EXPECT_GE(took, std::chrono::seconds(9)) << "5 s up and 5 s down";
  auto counters = control().GetCounters();
  ASSERT_TRUE(counters.ok()) << counters.error().Text();
  EXPECT_EQ(counters->Route("POST /documents"), 1);
  EXPECT_EQ(counters->Route("GET /documents/{id}/reads"), 1);
}

TEST_F(LargeFilesE2e, ARetriedUploadSendsTheWholeFileAgain) {
  const std::string text = TextOf(24 << 20);
  WriteFile(dir_ / "scan.txt", text);
  ScriptedAnswer drop;
  drop.method = "POST";
  drop.path = "/documents";
  drop.action = ScriptedAnswer::Action::kDrop;
  ASSERT_FALSE(control().Script(drop));

  auto [r, rssKb] = Measured({"read", "-o", "out.txt", "scan.txt"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  // The second upload is what the service stored and read back: byte for byte the file.
  EXPECT_TRUE(ReadFile(dir_ / "out.txt") == kBom + text) << "the result differs from the file";
  auto log = control().RequestLog();
  ASSERT_TRUE(log.ok()) << log.error().Text();
  std::vector<const LoggedRequest*> uploads;
  for (const LoggedRequest& q : *log) {
    if (q.method == "POST" && q.path == "/documents") uploads.push_back(&q);
  }
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_TRUE(uploads[0]->dropped);
  for (const LoggedRequest* q : uploads) EXPECT_EQ(q->bodySize, text.size());
  EXPECT_GT(rssKb, 0);
  EXPECT_LT(rssKb - SmallFileRssKb({"read", "-o", "small.txt", "small.bin"}), kMaxGrowthKb);
}

}  // namespace
}  // namespace pelko::e2e
