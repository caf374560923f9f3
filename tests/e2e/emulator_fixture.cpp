/*
 * Runs the emulator as a child process, steers it over HTTP and gives every test a reset emulator
 * and a home directory of its own. Emulator::Start waits for the line in which the child names its
 * port, checks that it answers and publishes its address in an environment variable, from which
 * E2ePort reads the port back. The control methods all go through EmulatorControl::Call, which
 * reports transport, parsing and status failures as an Error. One emulator serves a whole test
 * suite, and both it and the environment are shared by the process, so tests within a process must
 * run one after another.
 */
#include "emulator_fixture.h"

#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace pelko::e2e {
namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr char kListeningPrefix[] = "listening on ";
constexpr int kExitPortInUse = 3;  // pelko-emulator's status when the port is taken

std::string SystemReason(int error) { return std::strerror(error); }

// Runs `argv` with its output discarded; an error unless it exits with status 0.
Error RunQuietly(const std::vector<std::string>& argv) {
  // The array only points into the strings of argv, which outlive the child's use of them. The
  // exec functions take non-const pointers and need a null pointer at the end.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return Error::New("fork: " + SystemReason(errno));
  if (pid == 0) {
    int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit skips the exit handlers and buffered output copied
    // from the test process, and the nonzero status tells the parent about the failure.
    _exit(127);
  }
  int status = 0;
  // A signal may interrupt the wait without the child having ended, so EINTR means waiting again.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal counts as failed too. The message uses argv[1], so callers must
  // pass at least one argument.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return Error::New(argv[0] + " " + argv[1] + " failed");
  }
  return {};
}

// Reads one line (without its end) from `fd`, waiting at most `timeout` in all; none at end of
// input or on timeout.
std::optional<std::string> ReadLine(int fd, std::chrono::milliseconds timeout) {
  std::string line;
  // Fixed once, so a writer that sends a byte now and then cannot stretch the wait beyond the
  // timeout.
  Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{fd, POLLIN, 0};
    // The time left is cut to whole milliseconds, so less than one counts as run out. A failing
    // poll is treated like a timeout.
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char c;
    // Reading byte by byte takes nothing beyond the newline and needs no buffer kept between
    // calls.
    ssize_t n = read(fd, &c, 1);
    // A last line that lacks its newline is dropped, not returned.
    if (n <= 0) return std::nullopt;
    if (c == '\n') return line;
    line.push_back(c);
  }
}

// Waits up to `timeout` for `pid` to end and returns its wait status; none when it is still
// running. Uses a pidfd so that the wait needs no polling loop.
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds timeout) {
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    // A pidfd becomes readable when its process ends.
    pollfd p{pidfd, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(timeout.count()));
    close(pidfd);
    // The process has not been reaped at this point, so the caller may still signal it and wait
    // again, as Emulator::Stop does.
    if (ready <= 0) return std::nullopt;
  }
  int status = 0;
  // Collects the status and frees the pid; after a successful return the pid must not be signalled
  // any more, since the system may give it to another process.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  return status;
}

// at() throws when a key is absent, so the names here must match those the emulator sends.
Counters CountersFromJson(const json& j) {
  Counters c;
  c.requestsTotal = j.at("requests_total");
  c.tokenRequests = j.at("token_requests");
  c.connectionsAccepted = j.at("connections_accepted");
  c.serviceConnections = j.at("service_connections");
  c.inFlight = j.at("in_flight");
  c.inFlightMax = j.at("in_flight_max");
  c.documentsHeld = j.at("documents_held");
  c.documentsHeldMax = j.at("documents_held_max");
  c.byPath = j.at("by_path").get<std::map<std::string, long>>();
  c.byRoute = j.at("by_route").get<std::map<std::string, long>>();
  return c;
}

std::string Lower(std::string text) {
  // std::tolower is undefined for negative values, which a plain char above 127 can have; hence
  // the cast to unsigned char first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

constexpr char kEndpointVariable[] = "PELKO_TEST_API_URL";

// Replaces an earlier value, so the endpoint published last is the one E2ePort sees.
void UseEndpoint(const std::string& baseUrl) { setenv(kEndpointVariable, baseUrl.c_str(), 1); }

int E2ePort() {
  const char* url = std::getenv(kEndpointVariable);
  if (url == nullptr) return 0;
  const char* colon = std::strrchr(url, ':');
  return colon == nullptr ? 0 : std::atoi(colon + 1);
}

// One variable holds either kind of address, so the port is the same lookup with or without TLS.
int E2eTlsPort() { return E2ePort(); }

// Makes a CA and a localhost certificate once and reuses them in later runs. The files are built
// in a scratch directory and moved into place together, so another process sees either the full
// set or nothing.
Result<TestCertificates> EnsureTestCertificates() {
  namespace fs = std::filesystem;
  const fs::path dir = PELKO_TEST_CA_DIR;
  TestCertificates files{(dir / "ca.pem").string(), (dir / "localhost.pem").string(),
                         (dir / "localhost.key").string()};
  // No lock is needed for this check because the directory appears by a single rename.
  if (fs::exists(files.caFile) && fs::exists(files.certFile) && fs::exists(files.keyFile)) {
    return files;
  }
  std::error_code ec;
  // An error is not examined here, because mkdtemp fails next if the parent directory is absent.
  fs::create_directories(dir.parent_path(), ec);
  // Placed beside the target because a rename cannot cross file systems. mkdtemp replaces the X
  // characters in this very string, which then names the new directory.
  std::string scratchTemplate = (dir.parent_path() / "test-ca-XXXXXX").string();
  if (mkdtemp(scratchTemplate.data()) == nullptr) {
    return Error::New("mkdtemp " + scratchTemplate + ": " + SystemReason(errno));
  }
  const fs::path scratch = scratchTemplate;
  const std::string s = scratch.string() + "/";
  {
    std::FILE* ext = std::fopen((s + "server.ext").c_str(), "w");
    if (ext == nullptr) return Error::New("cannot write " + s + "server.ext");
    std::fputs(
        "subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
        "keyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n",
        ext);
    // Closing writes out the buffered text, which the last openssl step reads from the file.
    std::fclose(ext);
  }
  // The order matters: first the self-signed CA, then a key and signing request for localhost,
  // then the CA's signature on that request. -nodes leaves the keys without a passphrase, so
  // openssl has nothing to ask for.
  const std::vector<std::vector<std::string>> steps = {
      {"openssl",
       "req",
       "-x509",
       "-newkey",
       "ec",
       "-pkeyopt",
       "ec_paramgen_curve:prime256v1",
       "-nodes",
       "-keyout",
       s + "ca.key",
       "-out",
       s + "ca.pem",
       "-days",
       "3650",
       "-subj",
       "/CN=pelko test CA",
       "-addext",
       "basicConstraints=critical,CA:TRUE",
       "-addext",
       "keyUsage=critical,keyCertSign,cRLSign"},
      {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
       "-keyout", s + "localhost.key", "-out", s + "localhost.csr", "-subj", "/CN=localhost"},
      {"openssl", "x509", "-req", "-in", s + "localhost.csr", "-CA", s + "ca.pem", "-CAkey",
       s + "ca.key", "-CAcreateserial", "-out", s + "localhost.pem", "-days", "3650", "-extfile",
       s + "server.ext"},
  };
  for (const auto& step : steps) {
    if (Error e = RunQuietly(step)) {
      fs::remove_all(scratch, ec);
      return Error::Wrap(e, "making the test certificates");
    }
  }
  // Another test process may have won the race; its files are as good as ours.
  fs::rename(scratch, dir, ec);
  // Renaming onto a directory that already has files in it fails, so the loser of the race removes
  // its own set.
  if (ec) fs::remove_all(scratch, ec);
  // Looks for the file instead of returning the rename's error, since losing the race is no
  // failure.
  if (!fs::exists(files.certFile)) return Error::New("no test certificates in " + dir.string());
  return files;
}

// A route that was not requested has no entry and counts as 0.
long Counters::Route(const std::string& key) const {
  auto it = byRoute.find(key);
  return it == byRoute.end() ? 0 : it->second;
}

std::optional<std::string> LoggedRequest::Header(const std::string& name) const {
  // Only the wanted name is lowered, so the lookup relies on the logged header names being lower
  // case.
  auto it = headers.find(Lower(name));
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

// An empty caFile selects plain HTTP in Call.
EmulatorControl::EmulatorControl(int port, std::string caFile)
    : port_(port), caFile_(std::move(caFile)) {}

Result<json> EmulatorControl::Call(const std::string& method, const std::string& path,
                                   const json* body) {
  // Every call makes its own client, so no connection is kept from one control request to the
  // next.
  std::unique_ptr<httplib::ClientImpl> client;
  if (caFile_.empty()) {
    client = std::make_unique<httplib::ClientImpl>("127.0.0.1", port_);
  } else {
    auto tls = std::make_unique<httplib::SSLClient>("127.0.0.1", port_);
    tls->set_ca_cert_path(caFile_.c_str());
    // The server has to prove itself with a certificate signed by the test CA.
    tls->enable_server_certificate_verification(true);
    client = std::move(tls);
  }
  client->set_connection_timeout(std::chrono::seconds(5));
  client->set_read_timeout(std::chrono::seconds(10));
  const std::string payload = body ? body->dump() : std::string();
  // Any method other than GET and DELETE is sent as POST, and only that one carries the payload.
  httplib::Result res = method == "GET"      ? client->Get(path)
                        : method == "DELETE" ? client->Delete(path)
                                             : client->Post(path, payload, "application/json");
  const std::string call = method + " " + path;
  if (!res) return Error::New(call + ": " + httplib::to_string(res.error()));
  // With false as the last argument a parse error gives a discarded value instead of an exception,
  // which the next line turns into an Error with the raw text.
  json answer = json::parse(res->body, nullptr, false);
  if (answer.is_discarded()) return Error::New(call + ": the answer is not JSON: " + res->body);
  // Only 200 counts as success. The emulator's own message is used if there is one, otherwise the
  // whole body.
  if (res->status != 200) {
    return Error::New(call + ": status " + std::to_string(res->status) + ": " +
                      answer.value("message", res->body));
  }
  return answer;
}

// For requests where only success matters; the answer's content is dropped.
Error EmulatorControl::Post(const std::string& path, const json& body) {
  return Call("POST", path, &body).error();
}

Error EmulatorControl::Health() { return Call("GET", "/_control/health", nullptr).error(); }

Error EmulatorControl::Reset(bool keepCredentials, bool empty) {
  return Post("/_control/reset", {{"keep_credentials", keepCredentials}, {"empty", empty}});
}

Error EmulatorControl::SetCredentials(const std::string& clientId, const std::string& clientSecret,
                                      int tokenLifetimeSeconds) {
  return Post("/_control/credentials", {{"client_id", clientId},
                                        {"client_secret", clientSecret},
                                        {"token_lifetime", tokenLifetimeSeconds}});
}

Error EmulatorControl::RejectTokens(bool reject) {
  return Post("/_control/tokens", {{"reject", reject}});
}

// Goes to the same path as RejectTokens; the field name tells the two requests apart.
Error EmulatorControl::ExpireTokens() { return Post("/_control/tokens", {{"expire", true}}); }

Result<std::vector<std::string>> EmulatorControl::PreloadDocuments(const std::string& content,
                                                                   int count) {
  // The extra braces make a list with one entry, so ("stored", 4) is sent as one content with a
  // count of 4.
  Result<json> answer = Preload({{"documents", {{{"content", content}, {"count", count}}}}});
  if (!answer.ok()) return answer.error();
  return answer->at("documents").get<std::vector<std::string>>();
}

Result<json> EmulatorControl::Preload(const json& preload) {
  return Call("POST", "/_control/preload", &preload);
}

Error EmulatorControl::Script(const ScriptedAnswer& a) {
  // Indexed by the numeric value of the action, so the order must follow the enum's, and a new
  // action needs its name at the matching place.
  static const char* const kActions[] = {"answer", "drop", "hang", "serve_then_drop", "serve_late"};
  json script = {{"method", a.method},  {"path", a.path},
                 {"times", a.times},    {"action", kActions[static_cast<int>(a.action)]},
                 {"status", a.status},  {"delay_ms", a.delayMs},
                 {"headers", a.headers}};
  // Optional fields that are not set are left out of the message, not sent as empty values.
  if (a.body) script["body"] = *a.body;
  if (!a.contentType.empty()) script["content_type"] = a.contentType;
  if (a.lateMs > 0) script["late_ms"] = a.lateMs;
  return Post("/_control/scripts", script);
}

Error EmulatorControl::ClearScripts() {
  return Call("DELETE", "/_control/scripts", nullptr).error();
}

Error EmulatorControl::SetLatency(int minMs, int maxMs, int seed) {
  return Post("/_control/latency", {{"min_ms", minMs}, {"max_ms", maxMs}, {"seed", seed}});
}

Error EmulatorControl::SetFaults(double errorPercent, double dropPercent, int seed) {
  return Post("/_control/faults",
              {{"error_percent", errorPercent}, {"drop_percent", dropPercent}, {"seed", seed}});
}

Error EmulatorControl::SetLink(uint64_t upBytesPerSecond, uint64_t downBytesPerSecond) {
  return Post("/_control/link", {{"up_bytes_per_second", upBytesPerSecond},
                                 {"down_bytes_per_second", downBytesPerSecond}});
}

// json::object() is sent as an empty object; a default json value would be sent as null.
Error EmulatorControl::Release() { return Post("/_control/release", json::object()); }

Result<Counters> EmulatorControl::GetCounters() {
  Result<json> answer = Call("GET", "/_control/counters", nullptr);
  if (!answer.ok()) return answer.error();
  return CountersFromJson(*answer);
}

Result<std::vector<LoggedRequest>> EmulatorControl::RequestLog() {
  Result<json> answer = Call("GET", "/_control/log", nullptr);
  if (!answer.ok()) return answer.error();
  std::vector<LoggedRequest> log;
  for (const json& r : answer->at("requests")) {
    LoggedRequest entry;
    entry.method = r.at("method");
    entry.path = r.at("path");
    entry.headers = r.at("headers").get<std::map<std::string, std::string>>();
    entry.bodySize = r.at("body_size");
    // The body is not part of every entry. The check must come first, since reading an absent key
    // of a const json value with [] is undefined.
    if (r.contains("body")) entry.body = r["body"].get<std::string>();
    entry.status = r.at("status");
    entry.dropped = r.at("dropped");
    entry.newConnection = r.at("new_connection");
    log.push_back(std::move(entry));
  }
  return log;
}

Result<json> EmulatorControl::State() { return Call("GET", "/_control/state", nullptr); }

// Asks for the counters repeatedly until done accepts them. The condition is tested before the
// deadline, so it is tried at least once even with a timeout of zero.
Result<Counters> EmulatorControl::WaitForCounters(const std::function<bool(const Counters&)>& done,
                                                  std::chrono::milliseconds timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    Result<Counters> counters = GetCounters();
    // A failed request ends the wait at once instead of being tried again.
    if (!counters.ok() || done(*counters)) return counters;
    if (Clock::now() >= deadline) {
      // Returns the last counters together with the error, so a caller can show how far things
      // got.
      return {*counters, Error::New("the emulator's counters did not reach the expected state")};
    }
    // The other side is another process: there is nothing to block on but its answers.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

Emulator::Emulator(pid_t pid, int port, bool tls, std::string caFile)
    : pid_(pid), port_(port), tls_(tls), control_(port, std::move(caFile)) {}

// Starts the child and returns only once it has answered a health request. While the wanted port
// is taken it tries again; other failures are returned at once.
Result<std::unique_ptr<Emulator>> Emulator::Start(const EmulatorStartOptions& options) {
  std::vector<std::string> argv = {PELKO_EMULATOR_PATH, "--port", std::to_string(options.port)};
  std::string caFile;
  if (options.tls) {
    Result<TestCertificates> certificates = EnsureTestCertificates();
    if (!certificates.ok()) return certificates.error();
    argv.insert(argv.end(), {"--cert", certificates->certFile, "--key", certificates->keyFile});
    caFile = certificates->caFile;
  }
  argv.insert(argv.end(), options.extraArgs.begin(), options.extraArgs.end());
  std::vector<char*> args;
  // Built before the fork, since allocating memory in the child is not allowed there. argv must
  // not change after this, or the pointers would dangle.
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);

  const Clock::time_point portDeadline = Clock::now() + std::chrono::minutes(2);
  for (;;) {
    int out[2];
    // Both pipe ends close at exec, so the emulator and other children do not inherit them by
    // accident. The copy that dup2 puts on standard output does not carry the flag and stays open.
    if (pipe2(out, O_CLOEXEC) != 0) return Error::New("pipe: " + SystemReason(errno));
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) return Error::New("fork: " + SystemReason(errno));
    if (pid == 0) {
      // Only async-signal-safe calls between fork and exec.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      // If the parent died before prctl took effect, its death signal would never come. The child
      // then has a different parent and leaves by itself.
      if (getppid() != parent) _exit(1);
      dup2(out[1], STDOUT_FILENO);
      execv(args[0], args.data());
      _exit(127);
    }
    // As long as the parent held the writing end, ReadLine would not see the end of input when the
    // child dies early, and would wait out its full 30 seconds.
    close(out[1]);
    std::optional<std::string> line = ReadLine(out[0], std::chrono::seconds(30));
    close(out[0]);
    if (line && line->rfind(kListeningPrefix, 0) == 0) {
      // The port is taken from the child's line, behind the last colon, and not from the options:
      // a line ending in ":41234" gives 41234.
      int port = std::atoi(line->substr(line->rfind(':') + 1).c_str());
      // From here on the object owns the process, so the early return below also stops it through
      // the destructor.
      std::unique_ptr<Emulator> emulator(new Emulator(pid, port, options.tls, caFile));
      if (Error e = emulator->control().Health())
        return Error::Wrap(e, "pelko-emulator does not answer");
      UseEndpoint(emulator->baseUrl());
      return emulator;
    }
    // A child that has already exited is not yet reaped, so the signal changes nothing and its own
    // exit status can still be read below.
    kill(pid, SIGKILL);
    std::optional<int> status = WaitForExit(pid, std::chrono::seconds(10));
    bool portTaken = status && WIFEXITED(*status) && WEXITSTATUS(*status) == kExitPortInUse;
    // Only a taken port is worth another try, and only until the deadline.
    if (!portTaken || Clock::now() >= portDeadline) {
      return Error::New(
          "pelko-emulator did not start" +
          std::string(portTaken ? ": port " + std::to_string(options.port) + " stayed taken" : ""));
    }
    // Another test's emulator holds the fixed port; nothing signals its release to us.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::string Emulator::baseUrl() const {
  return (tls_ ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(port_);
}

Error Emulator::Stop() {
  // A second call does nothing, which lets the destructor follow an explicit Stop.
  if (pid_ <= 0) return {};
  kill(pid_, SIGTERM);
  std::optional<int> status = WaitForExit(pid_, std::chrono::seconds(10));
  // status stays empty after the forced end, so the missed SIGTERM is still reported below.
  if (!status) {
    kill(pid_, SIGKILL);
    WaitForExit(pid_, std::chrono::seconds(10));
  }
  // Cleared before any return, so that a later call cannot signal a pid that now belongs to
  // another process.
  pid_ = 0;
  if (!status) return Error::New("pelko-emulator did not stop within 10 s of SIGTERM");
  if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
    // This is the raw wait status: on Linux an exit status of 1 shows as 256.
    return Error::New("pelko-emulator ended with wait status " + std::to_string(*status));
  }
  return {};
}

Emulator::~Emulator() {
  // Stopping is best effort here; tests that care call Stop and check its error.
  static_cast<void>(Stop());
}

// Points HOME at a new empty directory for as long as the object lives. The variables are
// process-wide, so nested objects must end in reverse order to restore the right values.
TempHome::TempHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pelko-home-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    // The ASSERT macros contain a return with a value that a constructor does not allow, so the
    // failure is only recorded.
    ADD_FAILURE() << "mkdtemp " << pattern << ": " << SystemReason(errno);
  }
  path_ = pattern;
  for (const char* name : {"HOME", "USERPROFILE", "HOMEDRIVE", "HOMEPATH", "XDG_STATE_HOME"}) {
    const char* value = std::getenv(name);
    // An unset variable is remembered apart from an empty one, because the destructor must remove
    // the first and restore the second.
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    unsetenv(name);
  }
  setenv("HOME", path_.c_str(), 1);
}

TempHome::~TempHome() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  std::error_code ignored;
  // The overload with an error code does not report failures by exception, which must not leave a
  // destructor.
  std::filesystem::remove_all(path_, ignored);
}

// Static because gtest makes a new fixture object for every test while the emulator lasts for the
// suite.
std::unique_ptr<Emulator> EmulatorTest::suiteEmulator_;
std::string EmulatorTest::startFailure_;

void EmulatorTest::SetUpTestSuite() {
  // A failure here is reported by every test's SetUp: gtest would mark the tests of a suite
  // whose set-up failed as skipped, and CTest would count them as passed.
  Result<std::unique_ptr<Emulator>> started = Emulator::Start();
  if (started.ok()) {
    suiteEmulator_ = std::move(*started);
  } else {
    startFailure_ = started.error().Text();
  }
}

void EmulatorTest::TearDownTestSuite() {
  if (!suiteEmulator_) return;
  // Stopped explicitly so that an unclean end fails the suite; the destructor run by reset() would
  // discard the error.
  Error stopped = suiteEmulator_->Stop();
  suiteEmulator_.reset();
  EXPECT_FALSE(stopped) << stopped.Text();
}

void EmulatorTest::SetUp() {
  ASSERT_TRUE(suiteEmulator_) << "the emulator did not start: " << startFailure_;
  Error reset = control().Reset();
  ASSERT_FALSE(reset) << reset.Text();
  // Made only after the emulator has been reset, so a test whose set-up fails leaves the
  // environment alone.
  home_ = std::make_unique<TempHome>();
}

// Meant for a point where the test's work is over, as the count is read once and not waited for.
void EmulatorTest::ExpectDocumentsHeld(long count) {
  if (auto counters = control().GetCounters(); counters.ok()) {
    EXPECT_EQ(counters->documentsHeld, count) << "temporary documents left behind";
  } else {
    ADD_FAILURE() << counters.error().Text();
  }
}

}  // namespace pelko::e2e
