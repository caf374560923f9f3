// The time limit of the real binary with the production setting (120 s of silence) over the
// emulator's slow link: a steady upload that takes longer than the limit succeeds, while at the
// same time an answer that never comes still ends its run at the limit, once, without retries.
// Both runs share the one link and the two minutes.

#include <chrono>
#include <filesystem>
#include <thread>

#include "emulator_fixture.h"
#include "run_binary.h"
#include "test_files.h"

namespace pelko::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kPatientPelko = PELKO_E2E_PATIENT_BIN;
const std::vector<std::string> kCredentials = {"--client-id", "test-id", "--client-secret",
                                               "test-secret"};
constexpr size_t kFileBytes = 30'000'000;
constexpr uint64_t kUplinkBytesPerSecond = 240'000;  // the file takes 125 s

class SlowLinkE2e : public EmulatorTest {};

TEST_F(SlowLinkE2e, ASteadyUploadOutlastsTheLimitWhileASilentAnswerEndsAtIt) {
  const fs::path dir = fs::path(home()) / "files";
  fs::create_directories(dir);
  std::string text;
  text.reserve(kFileBytes);
  while (text.size() < kFileBytes) text += "Invoice line " + std::to_string(text.size()) + "\n";
  text.resize(kFileBytes);
  WriteFile(dir / "scan.txt", text);

  ScriptedAnswer never;
  never.method = "GET";
  never.path = "/extractors";
  never.action = ScriptedAnswer::Action::kHang;
  ASSERT_FALSE(control().Script(never));
  ASSERT_FALSE(control().SetLink(kUplinkBytesPerSecond, 0));

  auto run = [&](std::vector<std::string> words, RunResult& result, Clock::duration& took) {
    RunOptions options;
    options.args = kCredentials;
    options.args.insert(options.args.end(), words.begin(), words.end());
    options.workDir = dir.string();
    options.timeout = 240s;
    auto start = Clock::now();
    result = RunBinary(kPatientPelko, options);
    took = Clock::now() - start;
  };
  RunResult upload, silent;
  Clock::duration uploadTook{}, silentTook{};
  std::thread uploading(run, std::vector<std::string>{"classify", "doctypes", "scan.txt"},
                        std::ref(upload), std::ref(uploadTook));
  run({"list", "extractors"}, silent, silentTook);
  uploading.join();
  ASSERT_FALSE(control().Release());

  EXPECT_EQ(upload.exitStatus, 0) << upload.err;
  EXPECT_NE(upload.out.find("Invoice"), std::string::npos) << upload.out;
  EXPECT_GE(uploadTook, 120s) << "the upload lasted longer than the limit";

  EXPECT_EQ(silent.exitStatus, 1);
  EXPECT_EQ(silent.out, "");
  const std::string url = "http://127.0.0.1:" + std::to_string(E2ePort()) + "/extractors";
  // "Error: Get "URL": Operation timed out after N milliseconds with 0 bytes received."
  const std::string head = "Error: Get \"" + url + "\": Operation timed out after ";
  const std::string tail = " milliseconds with 0 bytes received.\n";
  ASSERT_GT(silent.err.size(), head.size() + tail.size()) << silent.err;
  EXPECT_EQ(silent.err.substr(0, head.size()), head) << silent.err;
  EXPECT_EQ(silent.err.substr(silent.err.size() - tail.size()), tail) << silent.err;
  const std::string millis =
      silent.err.substr(head.size(), silent.err.size() - head.size() - tail.size());
  EXPECT_EQ(millis.find_first_not_of("0123456789"), std::string::npos) << silent.err;
  EXPECT_GE(silentTook, 110s);
  EXPECT_LE(silentTook, 145s);

  auto counters = control().GetCounters();
  ASSERT_TRUE(counters.ok()) << counters.error().Text();
  EXPECT_EQ(counters->Route("GET /extractors"), 1) << "a timed-out exchange is not retried";
  EXPECT_EQ(counters->Route("POST /documents"), 1) << "the upload went through at its first try";
  ExpectDocumentsHeld(0);
}

}  // namespace
}  // namespace pelko::e2e
