// `pelko doctor` of the real pelko-e2e binary: every line of a healthy setup, and each failing
// state stopping at its own line with the usual error exit. The TLS checks are in
// security_e2e_test.cpp, beside the other TLS peers.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "emulator_fixture.h"
#include "run_binary.h"
#include "test_files.h"
#include "testing/local_server.h"

namespace pelko::e2e {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

// Both tests and the emulator fixture treat pelko as a separate program, so all checks here go by
// its output and exit status.
const std::string kPelko = PELKO_E2E_BIN;
// Distinctive enough that finding it in the output can only mean the secret was printed.
const std::string kSecret = "Zq9-doctor-secret-7Hk";

// Reads the port from the environment at each call, so the result is only meaningful after the
// fixture or UseEndpoint has set the variable; before that the port is 0.
std::string Endpoint() { return "http://127.0.0.1:" + std::to_string(E2ePort()); }

// The doctor's lines up to the one that fails, and how it ends.
struct Want {
  // Entries without the star must equal the whole line, and the number of entries must equal the
  // number of lines printed.
  std::vector<std::string> lines;  // an entry ending in "*" matches any line that begins so
  int exitStatus;
  std::string errBegins;  // empty: nothing on standard error
};

// Compares a finished run with what is wanted. The ASSERT on the line count leaves only this
// function, which keeps the loop below from indexing past the shorter list; the calling test goes
// on.
void ExpectReport(const RunResult& r, const Want& want) {
  EXPECT_EQ(r.exitStatus, want.exitStatus) << r.out << r.err;
  std::vector<std::string> lines;
  // The condition both finds the next newline and stores its place. For "a\nb\n" it takes "a" at 0
  // and "b" at 2, then finds nothing from 4 on. Text after the last newline would be dropped,
  // which is why the check after the loop wants the output to end in one.
  for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(r.out.substr(at, end - at));
  }
  EXPECT_TRUE(r.out.empty() || r.out.back() == '\n') << r.out;
  ASSERT_EQ(lines.size(), want.lines.size()) << r.out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& w = want.lines[i];
    // back() must not be called on an empty string, so emptiness is tested first.
    if (!w.empty() && w.back() == '*') {
      // rfind with start 0 can match only at the very beginning, so a result of 0 means the line
      // starts with the entry less its star.
      EXPECT_EQ(lines[i].rfind(w.substr(0, w.size() - 1), 0), 0u) << lines[i];
    } else {
      EXPECT_EQ(lines[i], w);
    }
  }
  if (want.errBegins.empty()) {
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_EQ(r.err.rfind(want.errBegins, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one error line: " << r.err;
  }
}

// Each test starts with a reset emulator that accepts test-id with kSecret, and with a home
// directory that holds no configuration file until StoreCredentials writes one.
class Doctor : public EmulatorTest {
 protected:
  void SetUp() override {
    EmulatorTest::SetUp();
    // An ASSERT that fails in the base SetUp returns only from there. Without this check the next
    // line would go on to use an emulator that may not have started.
    if (HasFatalFailure()) return;
    // An Error tests as true when it holds a failure, hence ASSERT_FALSE.
    ASSERT_FALSE(control().SetCredentials("test-id", kSecret, 3600));
  }
  fs::path ConfigFile() const { return fs::path(home()) / ".pelko" / "config.yaml"; }
  // The mode is set with chmod after writing, so the umask of the test run has no say in it.
  void StoreCredentials(const std::string& secret, int mode = 0600) {
    WriteFile(ConfigFile(),
              "credentials:\n- key: default\n  url: default\n  clientId: test-id\n"
              "  clientSecret: " +
                  secret + "\n");
    ASSERT_EQ(chmod(ConfigFile().c_str(), static_cast<mode_t>(mode)), 0);
  }
  RunResult RunDoctor(const Words& args = {}) {
    RunOptions options;
    options.args = {"doctor"};
    options.args.insert(options.args.end(), args.begin(), args.end());
    // A proxy set in the developer's environment would add a proxy part to the endpoint line and
    // lead the request away from the emulator.
    options.unsetEnv = {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
    return RunBinary(kPelko, options);
  }
};

TEST_F(Doctor, HealthyFromTheFileOrTheFlagsAndNeverShowsSecretOrToken) {
  StoreCredentials(kSecret);
  // Four of the 30 slots are taken, which gives the 26 free ones expected below.
  ASSERT_TRUE(control().PreloadDocuments("stored", 4).ok());
  const std::string config = "Configuration file " + ConfigFile().string();
  const std::vector<std::string> checks = {
      "Endpoint " + Endpoint() + ": reachable, without TLS [OK]",
      "Credentials of client ID test-id: token obtained [OK]",
      "Document slots: 26 of 30 free [OK]"};

  RunResult fromFile = RunDoctor();
  // Only the first line differs between the two runs, so it alone is replaced for the second one.
  std::vector<std::string> lines = {config + ": found, mode 0600 [OK]"};
  lines.insert(lines.end(), checks.begin(), checks.end());
  ExpectReport(fromFile, {lines, 0, ""});

  // With the file gone the second run can succeed only through its flags, and the check that no
  // file exists afterwards means something.
  fs::remove_all(ConfigFile().parent_path());
  RunResult fromFlags = RunDoctor({"-i", "test-id", "-s", kSecret});
  lines[0] = config + ": not read, --client-id and --client-secret given [OK]";
  ExpectReport(fromFlags, {lines, 0, ""});
  EXPECT_FALSE(fs::exists(ConfigFile())) << "the doctor writes nothing";

  // Fetched after both runs, without a reset in between, so the log holds the requests of both.
  // The test learns the tokens from the headers recorded there.
  auto requests = control().RequestLog();
  ASSERT_TRUE(requests.ok());
  for (const RunResult* r : {&fromFile, &fromFlags}) {
    EXPECT_EQ((r->out + r->err).find(kSecret), std::string::npos) << "secret shown";
    for (const auto& req : *requests) {
      auto auth = req.Header("Authorization");
      if (!auth) continue;
      // Drops the scheme word before the first blank. Without a blank, npos + 1 wraps to 0 and the
      // whole value is kept.
      std::string token = auth->substr(auth->find(' ') + 1);
      // An empty string is found in every text, so the search below would report a token that was
      // never shown.
      ASSERT_FALSE(token.empty());
      EXPECT_EQ((r->out + r->err).find(token), std::string::npos) << "token shown";
    }
  }
}

// Each expected report ends with the failing line; as ExpectReport compares the number of lines, a
// check that still ran after the failure would fail the case.
TEST_F(Doctor, StopsAtTheFirstFailingCheck) {
  const std::string config = "Configuration file " + ConfigFile().string();
  const std::string endpoint = "Endpoint " + Endpoint() + ": reachable, without TLS [OK]";
  const std::string credentials = "Credentials of client ID test-id: token obtained [OK]";
  const std::string loginHint = "Please run 'pelko login' to connect to your account.";
  // Kept without its final full stop, because the report line has none while the error line adds
  // one.
  const std::string open = ConfigFile().string() + " is readable by other users; run 'chmod 600 " +
                           ConfigFile().string() + "'";
  const std::string badToken =
      "An error occurred when requesting an authentication token: Invalid client credentials";
  struct Case {
    std::string name;
    // Runs after the loop has reset the emulator and removed the configuration directory, so it
    // describes the whole starting state of its case.
    std::function<void()> arrange;
    Words args;
    Want want;
  };
  const Case cases[] = {
      {"never logged in",
       [] {},
       {},
       {{config + ": not found [FAILED] " + loginHint}, 1, "Error: " + loginHint + "\n"}},
      {"a configuration file others can read",
       [&] { StoreCredentials(kSecret, 0644); },
       {},
       {{config + ": found, mode 0644 [FAILED] " + open}, 1, "Error: " + open + ".\n"}},
      {"only one credentials flag",
       [&] { StoreCredentials(kSecret); },
       {"-i", "test-id"},
       {{config + " [FAILED] You must either specify both --client-id and --client-secret, or "
                  "neither."},
        1,
        "Error: You must either specify both"}},
      {"bad credentials in the file",
       [&] { StoreCredentials("wrong"); },
       {},
       {{config + ": found, mode 0600 [OK]", endpoint,
         "Credentials of client ID test-id [FAILED] " + badToken},
        1,
        "Error: " + badToken + ".\n"}},
      {"bad credentials in the flags",
       [] {},
       {"-i", "test-id", "-s", "wrong"},
       {{config + ": not read, --client-id and --client-secret given [OK]", endpoint,
         "Credentials of client ID test-id [FAILED] " + badToken},
        1,
        "Error: " + badToken + ".\n"}},
      {"a full account",
       [&] {
         StoreCredentials(kSecret);
         // Fills all 30 slots, leaving 0 free. A failing ASSERT leaves only this lambda, and the
         // case then still runs and is compared.
         ASSERT_TRUE(control().PreloadDocuments("stored", 30).ok());
       },
       {},
       {{config + ": found, mode 0600 [OK]", endpoint, credentials,
         "Document slots: 0 of 30 free [FAILED] all document slots are full"},
        1,
        "Error: all document slots are full.\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Keeps the credentials from SetUp; otherwise later cases that need a token would fail at the
    // wrong line.
    ASSERT_FALSE(control().Reset(true));
    // Cases that store no file must not find the one written by the case before.
    fs::remove_all(ConfigFile().parent_path());
    c.arrange();
    ExpectReport(RunDoctor(c.args), c.want);
  }
}

// Without the emulator: the endpoint line fails, naming the proxy when one is used.
TEST(DoctorWithoutEmulator, UnreachableEndpointFailsItsLine) {
  TempHome home;
  // Has to come before the cases are built, since their texts call Endpoint(), which reads the
  // variable set here.
  UseEndpoint("http://127.0.0.1:" + std::to_string(ClosedPort()));
  const std::string config = "Configuration file " + home.path() +
                             "/.pelko/config.yaml: not read, --client-id and --client-secret "
                             "given [OK]";
  struct Case {
    std::string name;
    std::map<std::string, std::string> env;
    // The message ends in a system error text that the case does not spell out, so the endpoint
    // entries below end in a star.
    std::string endpoint;
    std::string errBegins;
  };
  const Case cases[] = {
      {"emulator down",
       {},
       "Endpoint " + Endpoint() + " [FAILED] Get \"" + Endpoint() + "/\": *",
       "Error: Get \"" + Endpoint() + "/\": "},
      {"through a proxy that is down",
       {{"http_proxy", "http://user:pw@127.0.0.1:1"}},
       "Endpoint " + Endpoint() + " through proxy http://127.0.0.1:1 [FAILED] *",
       "Error: Get \"" + Endpoint() + "/\": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.args = {"doctor", "-i", "test-id", "-s", kSecret};
    options.env = c.env;
    options.unsetEnv = {"no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"};
    // Removed only when the case sets no environment of its own, so that the proxy given in the
    // second case is not also listed for removal.
    if (c.env.empty()) options.unsetEnv.push_back("http_proxy");
    options.unsetEnv.push_back("HTTP_PROXY");
    RunResult r = RunBinary(kPelko, options);
    ExpectReport(r, {{config, c.endpoint}, 1, c.errBegins});
    EXPECT_EQ(r.out.find("pw"), std::string::npos) << "the proxy's password shown";
  }
}

}  // namespace
}  // namespace pelko::e2e
