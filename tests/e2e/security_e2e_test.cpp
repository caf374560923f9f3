// The real pelko-e2e binary against the emulator, on what an attacker or an
// accident could abuse: names that look like paths address only their own resource, an HTTPS
// peer with a certificate from an unknown CA never sees a request, the stored secret stays owner
// only whatever login does, and the traffic log never holds the secret or a bearer token.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "emulator_fixture.h"
#include "run_binary.h"
#include "test_files.h"

namespace pelko::e2e {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;
using nlohmann::json;

const std::string kPelko = PELKO_E2E_BIN;
const std::string kEmulatorBin = PELKO_EMULATOR_BIN;
const std::string kOpenssl = "/usr/bin/openssl";

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

class Security : public EmulatorTest {
 protected:
  fs::path ConfigDir() const { return fs::path(home()) / ".pelko"; }
  fs::path ConfigFile() const { return ConfigDir() / "config.yaml"; }

  RunResult Pelko(const Words& args) {
    RunOptions options;
    options.args = args;
    options.timeout = std::chrono::seconds(60);
    return RunBinary(kPelko, options);
  }

  json State() {
    auto state = control().State();
    EXPECT_TRUE(state.ok()) << state.error().Text();
    return state.ok() ? *state : json::object();
  }

  std::vector<LoggedRequest> Logged() {
    auto log = control().RequestLog();
    EXPECT_TRUE(log.ok()) << log.error().Text();
    return log.ok() ? *log : std::vector<LoggedRequest>{};
  }
};

// The names of every resource kind the emulator holds, keyed by its state member.
std::map<std::string, std::multiset<std::string>> ResourceNames(const json& state) {
  std::map<std::string, std::multiset<std::string>> names;
  for (const char* kind : {"extractors", "classifiers", "read_profiles"}) {
    names[kind];
    for (const json& r : state.value(kind, json::array())) {
      names[kind].insert(r.at("name").get<std::string>());
    }
  }
  return names;
}

TEST_F(Security, NamesThatLookLikePathsDeleteOnlyTheirOwnResource) {
  struct Case {
    std::string command;  // the word after "delete"
    std::string name;     // the resource to delete, as typed
    std::string segment;  // the name as one percent-encoded path segment
    Words decoys;         // same kind, names a mis-encoded path would reach
  };
  const Case cases[] = {
      {"extractor", "a/b", "a%2Fb", {"a", "b"}},
      {"extractor", "x?y=1", "x%3Fy%3D1", {"x"}},
      {"extractor", "n#1", "n%231", {"n"}},
      {"extractor", "../classifiers/doctypes", "..%2Fclassifiers%2Fdoctypes", {"classifiers"}},
      {"classifier", "100%", "100%25", {"100", "100%25"}},
      {"classifier", "..", "%2E%2E", {"a"}},
      {"classifier", "a b+c", "a%20b%2Bc", {"a", "a b c"}},
      {"read-profile", ".", "%2E", {"a"}},
      {"read-profile", "../extractors/invoices", "..%2Fextractors%2Finvoices", {"b"}},
      {"read-profile", "na\xc3\xafve", "na%C3%AFve", {"na"}},
  };
  struct Kind {
    std::string path;      // the collection's path
    std::string stateKey;  // its member in the emulator's state
    std::string progress;  // its words in the progress message
  };
  const std::map<std::string, Kind> kinds = {
      {"extractor", {"/extractors", "extractors", "extractor"}},
      {"classifier", {"/classifiers", "classifiers", "classifier"}},
      {"read-profile", {"/read-profiles", "read_profiles", "read profile"}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.name);
    ASSERT_FALSE(control().Reset());
    Words names = c.decoys;
    names.push_back(c.name);
    const Kind& kind = kinds.at(c.command);
    json preload;
    if (c.command == "read-profile") {
      for (const auto& n : names) {
        preload[kind.stateKey].push_back({{"name", n}, {"languages", {"eng"}}});
      }
    } else {
      preload[kind.stateKey] = names;
    }
    ASSERT_TRUE(control().Preload(preload).ok());
    auto want = ResourceNames(State());
    ASSERT_EQ(want[kind.stateKey].count(c.name), 1u);
    want[kind.stateKey].erase(c.name);

    RunResult r = Pelko({"-i", "test-id", "-s", "test-secret", "delete", c.command, c.name});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "Deleting " + kind.progress + " '" + c.name + "'... [OK]\n");

    Words seen;
    for (const auto& req : Logged()) {
      if (req.path != "/oauth/token") seen.push_back(req.method + " " + req.path);
    }
    EXPECT_EQ(seen, (Words{"GET " + kind.path, "DELETE " + kind.path + "/" + c.segment}));
    EXPECT_EQ(ResourceNames(State()), want) << "only the named resource went";
  }
}

TEST_F(Security, LoginKeepsTheStoredSecretOwnerOnly) {
  const std::string stored =
      "credentials:\n- key: default\n  url: default\n  clientId: old-id\n"
      "  clientSecret: old-secret\n";
  struct Case {
    std::string name;
    std::optional<int> dirMode;      // nothing: no program directory before the run
    std::optional<int> fileMode;     // nothing: no configuration file before the run
    std::string secret;              // test-secret succeeds, anything else fails
    std::optional<int> wantDirMode;  // nothing: the directory must not exist afterwards
    int wantFileMode;                // -1: no file afterwards
    bool fileUnchanged;
  };
  const Case cases[] = {
      {"wrong secret over a stored configuration", 0700, 0600, "wrong", 0700, 0600, true},
      {"wrong secret without a program directory", std::nullopt, std::nullopt, "wrong",
       std::nullopt, -1, false},
      {"wrong secret with an empty program directory", 0700, std::nullopt, "wrong", 0700, -1,
       false},
      {"wrong secret over a world-readable file", 0755, 0644, "wrong", 0755, 0644, true},
      // The replacement is made owner-only whatever the old file's mode; an existing directory
      // keeps the mode its owner gave it.
      {"right secret over a world-readable file", 0755, 0644, "test-secret", 0755, 0600, false},
      {"right secret without a program directory", std::nullopt, std::nullopt, "test-secret", 0700,
       0600, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(ConfigDir());
    if (c.dirMode) {
      fs::create_directory(ConfigDir());
      ASSERT_EQ(chmod(ConfigDir().c_str(), static_cast<mode_t>(*c.dirMode)), 0);
    }
    if (c.fileMode) {
      WriteFile(ConfigFile(), stored);
      ASSERT_EQ(chmod(ConfigFile().c_str(), static_cast<mode_t>(*c.fileMode)), 0);
    }

    RunResult r = Pelko({"login", "-i", "test-id", "-s", c.secret});
    const bool succeeds = c.secret == "test-secret";
    EXPECT_EQ(r.exitStatus, succeeds ? 0 : 1) << r.err;
    EXPECT_EQ(r.err.rfind(succeeds ? "Logging in... [OK]\n" : "Logging in... [FAILED]\n", 0), 0u)
        << r.err;

    if (!c.wantDirMode) {
      EXPECT_FALSE(fs::exists(ConfigDir())) << "a failed login creates nothing";
      continue;
    }
    EXPECT_EQ(FileMode(ConfigDir()), *c.wantDirMode);
    EXPECT_EQ(FileMode(ConfigFile()), c.wantFileMode);
    std::set<std::string> wantNames;
    if (c.wantFileMode != -1) wantNames.insert("config.yaml");
    EXPECT_EQ(Names(ConfigDir()), wantNames) << "no temporary file is left behind";
    if (c.fileUnchanged) {
      EXPECT_EQ(ReadFile(ConfigFile()), stored);
    }
    if (succeeds) {
      EXPECT_NE(ReadFile(ConfigFile()).find("  clientSecret: test-secret\n"), std::string::npos);
    }
  }
}

TEST_F(Security, TrafficLogAndOutputHoldNeitherSecretNorAnyToken) {
  const std::string secret = "Zq9-very-secret-value-7Hk";
  struct Case {
    std::string name;
    std::vector<ScriptedAnswer> scripts;
    bool rejectTokens;
    Words args;
    std::string wantErr;  // the last line of standard error
    size_t minTokens;     // distinct bearer tokens the emulator must have seen
  };
  ScriptedAnswer busy;
  busy.method = "GET";
  busy.path = "/extractors";
  busy.status = 503;
  busy.body = json{{"message", "busy"}};
  ScriptedAnswer unauthorised;
  unauthorised.method = "DELETE";
  unauthorised.path = "/extractors/invoices";
  unauthorised.status = 401;
  unauthorised.body = json{{"message", "token no longer valid"}};
  const Case cases[] = {
      // Tokens live 30 s, so each request fetches a new one: token, 503, retry with the same
      // token, new token, 401.
      {"retry then 401",
       {busy, unauthorised},
       false,
       {"delete", "extractor", "invoices"},
       "Error: token no longer valid.\n",
       2},
      {"every token rejected",
       {},
       true,
       {"list", "extractors"},
       "Error: Invalid or expired token.\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(control().Reset());
    ASSERT_FALSE(control().SetCredentials("test-id", secret, 30));
    for (const auto& s : c.scripts) ASSERT_FALSE(control().Script(s));
    if (c.rejectTokens) {
      ASSERT_FALSE(control().RejectTokens(true));
    }
    const fs::path log = fs::path(home()) / "traffic.log";

    Words args = {"-i", "test-id", "-s", secret, "--log-http", log.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = Pelko(args);
    EXPECT_EQ(r.exitStatus, 1);
    ASSERT_GE(r.err.size(), c.wantErr.size());
    EXPECT_EQ(r.err.substr(r.err.size() - c.wantErr.size()), c.wantErr) << r.err;

    const std::string text = ReadFile(log);
    EXPECT_NE(text.find("Authorization: Bearer "), std::string::npos) << text;
    // The token request's form is never shown, and every exchange the service saw, retries
    // included, is in the log under its own number.
    EXPECT_NE(text.find("<binary request body>\n"), std::string::npos) << text;
    const std::vector<LoggedRequest> logged = Logged();
    ASSERT_FALSE(logged.empty());
    for (size_t i = 0; i < logged.size(); ++i) {
      char number[24];
      std::snprintf(number, sizeof number, "%04zu", i + 1);
      const std::string sent = std::string("[") + number + " -->] " + logged[i].method + " " +
                               logged[i].path + " HTTP/1.1\r\n";
      const std::string answer =
          std::string("[") + number + " <--] HTTP/1.1 " + std::to_string(logged[i].status);
      EXPECT_NE(text.find(sent), std::string::npos) << sent << "\n" << text;
      EXPECT_NE(text.find(answer), std::string::npos) << answer << "\n" << text;
    }
    std::set<std::string> tokens;
    for (const auto& req : logged) {
      if (auto auth = req.Header("Authorization")) tokens.insert(auth->substr(auth->find(' ') + 1));
    }
    EXPECT_GE(tokens.size(), c.minTokens);
    for (const std::string& where : {text, r.out, r.err}) {
      EXPECT_EQ(where.find(secret), std::string::npos) << "client secret leaked";
      for (const auto& token : tokens) {
        ASSERT_FALSE(token.empty());
        EXPECT_EQ(where.find(token), std::string::npos) << "bearer token " << token << " leaked";
      }
    }
  }
}

// pelko-emulator serving HTTPS with a certificate of our choosing on a free port, with the
// pelko-e2e runs of this process pointed at it. Stopped (SIGTERM, then waited for) by the
// destructor.
class TlsEmulator {
 public:
  static Result<std::unique_ptr<TlsEmulator>> Start(const std::string& cert, const std::string& key,
                                                    const std::string& caFile) {
    std::vector<std::string> argv = {kEmulatorBin, "--port", "0", "--cert", cert, "--key", key};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return Error::New("pipe failed");
    pid_t pid = fork();
    if (pid < 0) return Error::New("fork failed");
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      dup2(out[1], STDOUT_FILENO);
      execv(args[0], args.data());
      _exit(127);
    }
    close(out[1]);
    // The first line says the socket listens and where (or the emulator ended: end of input).
    std::string line;
    char ch;
    while (read(out[0], &ch, 1) == 1 && ch != '\n') line.push_back(ch);
    close(out[0]);
    const int port = std::atoi(line.substr(line.rfind(':') + 1).c_str());
    std::unique_ptr<TlsEmulator> emulator(new TlsEmulator(pid, port, caFile));
    if (line.rfind("listening on ", 0) != 0) return Error::New("pelko-emulator did not start");
    if (Error e = emulator->control().Health()) return e;
    UseEndpoint(emulator->baseUrl());
    return emulator;
  }
  ~TlsEmulator() {
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
  }
  EmulatorControl& control() { return control_; }
  std::string baseUrl() const { return "https://localhost:" + std::to_string(port_); }

 private:
  TlsEmulator(pid_t pid, int port, const std::string& caFile)
      : pid_(pid), port_(port), control_(port, caFile) {}
  pid_t pid_;
  int port_;
  EmulatorControl control_;
};

class TlsPeer : public ::testing::Test {
 protected:
  void SetUp() override { home_ = std::make_unique<TempHome>(); }
  const std::string& home() const { return home_->path(); }

  RunResult PelkoTls(const Words& args) {
    RunOptions options;
    options.args = args;
    options.timeout = std::chrono::seconds(60);
    return RunBinary(kPelko, options);
  }

 private:
  std::unique_ptr<TempHome> home_;
};

// Makes in `d` (ending in "/") a second CA, unknown to pelko-e2e, as ca.pem and a certificate
// for localhost signed by it as localhost.pem with localhost.key.
void MakeStrangerCertificate(const std::string& d) {
  WriteFile(d + "server.ext",
            "subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
            "extendedKeyUsage=serverAuth\n");
  const std::vector<Words> steps = {
      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
       "-keyout", d + "ca.key", "-out", d + "ca.pem", "-days", "2", "-subj", "/CN=stranger CA",
       "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
       "keyUsage=critical,keyCertSign,cRLSign"},
      {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
       d + "localhost.key", "-out", d + "localhost.csr", "-subj", "/CN=localhost"},
      {"x509", "-req", "-in", d + "localhost.csr", "-CA", d + "ca.pem", "-CAkey", d + "ca.key",
       "-CAcreateserial", "-out", d + "localhost.pem", "-days", "2", "-extfile", d + "server.ext"},
  };
  for (const Words& step : steps) {
    RunOptions options;
    options.args = step;
    RunResult made = RunBinary(kOpenssl, options);
    ASSERT_EQ(made.exitStatus, 0) << made.err;
  }
}

TEST_F(TlsPeer, CertificateFromAnUnknownCaIsRefusedBeforeAnyRequest) {
  const std::string d = home() + "/";
  MakeStrangerCertificate(d);
  ASSERT_FALSE(HasFatalFailure());
  auto emulator = TlsEmulator::Start(d + "localhost.pem", d + "localhost.key", d + "ca.pem");
  ASSERT_TRUE(emulator.ok()) << emulator.error().Text();
  EmulatorControl& control = (*emulator)->control();
  auto before = control.GetCounters();
  ASSERT_TRUE(before.ok()) << before.error().Text();

  RunResult r = PelkoTls({"-i", "test-id", "-s", "test-secret", "list", "extractors"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.termSignal, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("certificate"), std::string::npos) << r.err;

  auto after = control.GetCounters();
  ASSERT_TRUE(after.ok()) << after.error().Text();
  // pelko reached the port (the handshakes are counted as connections, its control calls
  // aside) but no request, the token request with the secret least of all, was served.
  EXPECT_GT(after->connectionsAccepted, before->connectionsAccepted + 1);
  EXPECT_EQ(after->requestsTotal, 0);
  EXPECT_EQ(after->tokenRequests, 0);
  EXPECT_EQ(after->serviceConnections, 0);
}

TEST_F(TlsPeer, CertificateFromTheTrustedCaIsAccepted) {
  auto emulator = Emulator::Start({0, true, {}});
  ASSERT_TRUE(emulator.ok()) << emulator.error().Text();
  RunResult r = PelkoTls({"-i", "test-id", "-s", "test-secret", "list", "extractors"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out, "invoices\n");
  auto counters = (*emulator)->control().GetCounters();
  ASSERT_TRUE(counters.ok()) << counters.error().Text();
  EXPECT_EQ(counters->tokenRequests, 1);
  EXPECT_EQ(counters->Route("GET /extractors"), 1);
}

// The doctor over HTTPS: the endpoint line says the certificate was verified, or fails on one from
// an unknown CA before any credentials are sent.
TEST_F(TlsPeer, DoctorReportsTheCertificateCheck) {
  const std::string config = "Configuration file " + home() +
                             "/.pelko/config.yaml: not read, --client-id and --client-secret "
                             "given [OK]\n";
  const Words doctor = {"doctor", "-i", "test-id", "-s", "test-secret"};
  {
    auto emulator = Emulator::Start({0, true, {}});
    ASSERT_TRUE(emulator.ok()) << emulator.error().Text();
    RunResult r = PelkoTls(doctor);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, config + "Endpoint " + (*emulator)->baseUrl() +
                         ": reachable, TLS verified [OK]\n" +
                         "Credentials of client ID test-id: token obtained [OK]\n" +
                         "Document slots: 30 of 30 free [OK]\n");
    EXPECT_EQ(r.err, "");
  }

  const std::string d = home() + "/";
  MakeStrangerCertificate(d);
  ASSERT_FALSE(HasFatalFailure());
  auto emulator = TlsEmulator::Start(d + "localhost.pem", d + "localhost.key", d + "ca.pem");
  ASSERT_TRUE(emulator.ok()) << emulator.error().Text();
  RunResult r = PelkoTls(doctor);
  EXPECT_EQ(r.exitStatus, 1);
  const std::string url = (*emulator)->baseUrl();
  const std::string failed =
      "Endpoint " + url + " [FAILED] Get \"" + url + "/\": SSL certificate problem: ";
  EXPECT_EQ(r.out.rfind(config + failed, 0), 0u) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << "no check after the failure";
  EXPECT_EQ(r.err.rfind("Error: Get ", 0), 0u) << r.err;
  auto counters = (*emulator)->control().GetCounters();
  ASSERT_TRUE(counters.ok()) << counters.error().Text();
  EXPECT_EQ(counters->requestsTotal, 0);
  EXPECT_EQ(counters->tokenRequests, 0);
}

}  // namespace
}  // namespace pelko::e2e
