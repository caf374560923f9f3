#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/result.h"

namespace pelko::e2e {

// Points the pelko-e2e runs that this process starts from now on at `baseUrl`
// ("http://127.0.0.1:PORT" or "https://localhost:PORT"), through PELKO_TEST_API_URL, which only
// test builds read. Emulator::Start does it for each emulator it starts. Not thread-safe (it
// changes the environment): call it before starting threads.
void UseEndpoint(const std::string& baseUrl);

// The port of the endpoint the pelko-e2e runs of this process talk to now, 0 before any was
// named. Passed to Emulator::Start, 0 means a free port, so code that still names these ports
// starts its first emulator on a free one. HTTP and HTTPS share the one endpoint.
int E2ePort();
int E2eTlsPort();

// The test CA (PEM) that pelko-e2e trusts, and a certificate for localhost and
// 127.0.0.1 signed by it. Made with the openssl command on first use and kept in the build tree.
struct TestCertificates {
  std::string caFile;
  std::string certFile;
  std::string keyFile;
};
// Safe to call from concurrent test processes: the files are made in a private directory and
// moved into place in one rename.
Result<TestCertificates> EnsureTestCertificates();

// One scripted answer of the emulator (emulator/README.md, "scripts").
struct ScriptedAnswer {
  // kServeThenDrop and kServeLate do the request's work (make the document) and then lose its
  // answer: the connection is closed, or the answer comes `lateMs` late.
  enum class Action { kAnswer, kDrop, kHang, kServeThenDrop, kServeLate };
  std::string method = "*";
  std::string path = "*";  // pattern on the raw path; "*" matches anything, "/" included
  int times = 1;
  Action action = Action::kAnswer;
  int status = 200;
  std::optional<nlohmann::json> body;  // a JSON value, or a text sent as it is
  std::string contentType;             // empty: the emulator's default for the body
  std::map<std::string, std::string> headers;
  int delayMs = 0;
  int lateMs = 0;
};

struct Counters {
  long requestsTotal = 0;
  long tokenRequests = 0;
  long connectionsAccepted = 0;  // every TCP connection, control ones included
  long serviceConnections = 0;   // connections that carried at least one service request
  long inFlight = 0;
  long inFlightMax = 0;
  long documentsHeld = 0;
  long documentsHeldMax = 0;
  std::map<std::string, long> byPath;   // "DELETE /documents/abc"
  std::map<std::string, long> byRoute;  // "DELETE /documents/{id}"

  // The count of a route key, 0 when it was never requested.
  long Route(const std::string& key) const;
};

struct LoggedRequest {
  std::string method;
  std::string path;                            // the raw target as received, query included
  std::map<std::string, std::string> headers;  // lower-case names
  size_t bodySize = 0;
  std::optional<std::string> body;  // bodies up to 8 KiB
  int status = 0;                   // 0: no answer was sent
  bool dropped = false;
  bool newConnection = false;  // the first service request on its connection

  // The value of a header (any case), or none.
  std::optional<std::string> Header(const std::string& name) const;
};

// A client of the emulator's control interface. Every call is one short request on its own
// connection (counted in connectionsAccepted, never in serviceConnections). Failures come back
// as errors naming the call; tests usually ASSERT_TRUE(x.ok()) << x.Text(). Thread-safe.
class EmulatorControl {
 public:
  // `caFile` non-empty: HTTPS, verifying the emulator's certificate against it.
  EmulatorControl(int port, std::string caFile);

  Error Health();
  // Back to the start-up state (emulator/README.md); `keepCredentials` keeps credentials and
  // issued tokens, `empty` leaves out the preloaded extractor and classifier.
  Error Reset(bool keepCredentials = false, bool empty = false);
  Error SetCredentials(const std::string& clientId, const std::string& clientSecret,
                       int tokenLifetimeSeconds);
  Error RejectTokens(bool reject);
  Error ExpireTokens();
  // Stores `count` documents with `content` (text) and returns their ids.
  Result<std::vector<std::string>> PreloadDocuments(const std::string& content, int count = 1);
  // The general preload: {"documents", "classifiers", "extractors", "read_profiles"}.
  Result<nlohmann::json> Preload(const nlohmann::json& preload);
  Error Script(const ScriptedAnswer& answer);
  Error ClearScripts();
  Error SetLatency(int minMs, int maxMs, int seed = 1);
  Error SetFaults(double errorPercent, double dropPercent, int seed = 1);
  // The link's rates in bytes per second, shared by all connections; 0 is unlimited.
  Error SetLink(uint64_t upBytesPerSecond, uint64_t downBytesPerSecond);
  // Ends every hanging request (without an answer) and every delay.
  Error Release();
  Result<Counters> GetCounters();
  Result<std::vector<LoggedRequest>> RequestLog();
  // The account as JSON: documents, classifiers, extractors, read profiles (emulator/README.md).
  Result<nlohmann::json> State();

  // Asks for the counters until `done` holds or `timeout` passes; returns the last counters,
  // with an error when the condition never held. For waiting on what another process did.
  Result<Counters> WaitForCounters(const std::function<bool(const Counters&)>& done,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  Result<nlohmann::json> Call(const std::string& method, const std::string& path,
                              const nlohmann::json* body);
  Error Post(const std::string& path, const nlohmann::json& body);

  int port_;
  std::string caFile_;
};

struct EmulatorStartOptions {
  int port = 0;                        // 0: a free port, read from the emulator's first line
  bool tls = false;                    // HTTPS with the test certificates
  std::vector<std::string> extraArgs;  // more pelko-emulator flags
};

// pelko-emulator as a child process. Start returns once it answers, with the pelko-e2e runs of
// this process pointed at it (UseEndpoint); the destructor stops it (SIGTERM, then SIGKILL after
// 10 s). The child also gets SIGTERM when the test process dies.
class Emulator {
 public:
  // Waits up to two minutes for a fixed port that another test's emulator holds.
  static Result<std::unique_ptr<Emulator>> Start(const EmulatorStartOptions& options = {});
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" or "https://localhost:PORT".
  std::string baseUrl() const;
  EmulatorControl& control() { return control_; }
  // Stops the emulator; an error unless it exited with status 0.
  Error Stop();

 private:
  Emulator(pid_t pid, int port, bool tls, std::string caFile);

  pid_t pid_;
  int port_;
  bool tls_;
  EmulatorControl control_;
};

// A fresh, empty home directory for the test process and the programs it starts: HOME points at
// it (USERPROFILE, HOMEDRIVE, HOMEPATH and XDG_STATE_HOME are unset, so the ledgers of temporary
// documents go under it too) until the object is destroyed, which restores them and removes the
// directory. Not thread-safe (it changes the environment): make it
// before starting threads.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::map<std::string, std::optional<std::string>> saved_;
};

// A test suite against one emulator on a free port (HTTP), started once per suite (CTest runs
// each test in a process of its own, so each test has its own emulator). Each test
// starts from a reset emulator and a fresh temporary HOME.
class EmulatorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  static Emulator& emulator() { return *suiteEmulator_; }
  EmulatorControl& control() { return suiteEmulator_->control(); }
  const std::string& home() const { return home_->path(); }
  // For a TearDown: the emulator holds exactly `count` documents, whatever the test's runs did,
  // so that none left a temporary document behind.
  void ExpectDocumentsHeld(long count);

 private:
  static std::unique_ptr<Emulator> suiteEmulator_;
  static std::string startFailure_;
  std::unique_ptr<TempHome> home_;
};

}  // namespace pelko::e2e
