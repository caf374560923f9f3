// Output that cannot be written, with the real pelko-e2e binary against the emulator: a full
// device on standard output or as the -o file ends the command with status 1 and the write error,
// and a reader that goes away (a closed pipe) ends it without a word.

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "emulator_fixture.h"
#include "run_binary.h"
#include "test_files.h"
#include "testing/temp_dir.h"

namespace pelko::e2e {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;
using nlohmann::json;

const std::string kPelko = PELKO_E2E_BIN;
const std::string kSamples = PELKO_SAMPLES_DIR;
const Words kCredentials = {"--client-id", "test-id", "--client-secret", "test-secret"};

class WriteFailuresE2e : public EmulatorTest {
 protected:
  // pelko-e2e with the emulator's credentials through `sh -c SCRIPT`, where the script runs
  // "$0" "$@" as pelko, so that it can redirect or pipe standard output as a user would.
  RunResult PelkoIn(const std::string& script, const Words& args) {
    RunOptions options;
    options.args = {"-c", script, kPelko};
    options.args.insert(options.args.end(), kCredentials.begin(), kCredentials.end());
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.workDir = kSamples;
    return RunBinary("/bin/bash", options);
  }

  // A full device of the test's own (what /dev/full is), so that no failing run can touch the
  // machine's.
  std::string FullDevice() {
    std::string path = temp_.Path("full");
    if (!std::filesystem::exists(path)) {
      EXPECT_EQ(::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0) << "mknod " << path;
    }
    return path;
  }

  TempDir temp_{"pelko-write-failures-"};
};

TEST_F(WriteFailuresE2e, AFullDeviceFailsTheCommandWithTheWriteError) {
  ASSERT_TRUE(control()
                  .Preload({{"classifiers", {"alpha"}},
                            {"extractors", {"bills"}},
                            {"read_profiles", {{{"name", "en"}, {"languages", {"en"}}}}},
                            {"documents", {{{"id", "a"}, {"content", "x"}}}}})
                  .ok());
  const std::string device = FullDevice();
  const std::string toStdout = "exec \"$0\" \"$@\" > " + device;
  const std::string full = "write /dev/stdout: no space left on device.\n";
  struct Case {
    std::string name;
    Words args;
    std::string script;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"list extractors", {"list", "extractors"}, toStdout, "Error: " + full},
      {"list classifiers", {"list", "classifiers"}, toStdout, "Error: " + full},
      {"list documents (a table)", {"list", "documents"}, toStdout, "Error: " + full},
      {"list modules (a table)", {"list", "modules"}, toStdout, "Error: " + full},
      {"list read-profiles (a table)", {"list", "read-profiles"}, toStdout, "Error: " + full},
      {"classify table",
       {"classify", "doctypes", "invoice-01.txt"},
       toStdout,
       "Error: classification failed: " + full},
      {"classify json",
       {"classify", "-f", "json", "doctypes", "invoice-01.txt"},
       toStdout,
       "Error: classification failed: " + full},
      {"extract table",
       {"extract", "invoices", "invoice-01.txt"},
       toStdout,
       "Error: extraction failed: " + full},
      {"read text", {"read", "invoice-01.txt"}, toStdout, "Error: read failed: " + full},
      {"extract csv to -o",
       {"extract", "-f", "csv", "-o", device, "invoices", "invoice-01.txt"},
       "exec \"$0\" \"$@\"",
       "Error: extraction failed: write " + device + ": no space left on device.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = PelkoIn(c.script, c.args);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, c.err);
  }
  // However the run ended, the documents it stored are gone.
  auto counters = control().GetCounters();
  ASSERT_TRUE(counters.ok()) << counters.error().Text();
  EXPECT_EQ(counters->documentsHeld, 1);
}

TEST_F(WriteFailuresE2e, AClosedPipeEndsTheCommandQuietly) {
  // Far more than a pipe holds, so pelko is still writing when head has gone.
  json extractors = json::array();
  for (int i = 0; i < 4000; ++i)
    extractors.push_back("extractor-with-a-long-name-" + std::to_string(i));
  ASSERT_TRUE(control().Preload({{"extractors", extractors}}).ok());
  RunResult r = PelkoIn("\"$0\" \"$@\" | head -n 1; exit ${PIPESTATUS[0]}", {"list", "extractors"});
  EXPECT_EQ(r.exitStatus, 0) << "pelko's own status";
  EXPECT_EQ(r.out, "invoices\n");  // the emulator's own extractor comes first
  EXPECT_EQ(r.err, "");
}

TEST_F(WriteFailuresE2e, VersionHelpAndCompletionReportAFullDevice) {
  const std::string full = FullDevice();
  const std::string toStdout = "exec \"$0\" \"$@\" > " + full;
  const std::string toStderr = "exec \"$0\" \"$@\" 2> " + full;
  const std::string stdoutFull = "Error: write /dev/stdout: no space left on device.\n";
  struct Case {
    std::string name;
    Words args;
    std::string script;
    std::string err;  // what reaches standard error, when it is not the full device
  };
  const std::vector<Case> cases = {
      {"--version", {"--version"}, toStdout, stdoutFull},
      {"--version after a command", {"list", "extractors", "--version"}, toStdout, stdoutFull},
      {"the manual page", {"--help-man"}, toStdout, stdoutFull},
      {"a completion script", {"--completion-script-bash"}, toStdout, stdoutFull},
      {"completions", {"--completion-bash", "li"}, toStdout, stdoutFull},
      {"help", {"help", "list"}, toStderr, ""},
      {"--help", {"read", "--help"}, toStderr, ""},
      {"no command", {}, toStderr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = PelkoIn(c.script, c.args);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  // Written where they can be, they still end with status 0 and say the same as before.
  RunResult version = PelkoIn("exec \"$0\" \"$@\"", {"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.out, "2020.10.01-5b64428-614\n");
  EXPECT_EQ(version.err, "");
  RunResult help = PelkoIn("exec \"$0\" \"$@\"", {"help", "list"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.out, "");
  EXPECT_EQ(help.err.rfind("usage: pelko list <command> [<args> ...]\n", 0), 0u) << help.err;
  auto counters = control().GetCounters();
  ASSERT_TRUE(counters.ok()) << counters.error().Text();
  EXPECT_EQ(counters->requestsTotal, 0);
}

TEST_F(WriteFailuresE2e, AClosedPipeAfterTheVersionOrTheManualPageIsQuiet) {
  for (const Words& args : {Words{"--version"}, Words{"--help-man"}}) {
    SCOPED_TRACE(args.front());
    RunResult r = PelkoIn("\"$0\" \"$@\" | head -n 1; exit ${PIPESTATUS[0]}", args);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  }
}

}  // namespace
}  // namespace pelko::e2e
