// The exchange time limit of the real pelko-e2e binary (3 s of silence in that build) against a
// server that answers the token request and then either never answers or trickles part of its
// answer for longer than the limit and then falls silent: the request ends once the silence
// reaches the limit, once, without retries, with a clear error.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include "emulator_fixture.h"
#include "run_binary.h"

namespace pelko::e2e {
namespace {

using namespace std::chrono_literals;

const std::string kPelko = PELKO_E2E_BIN;

// A one-thread HTTP server on a free port, with the pelko-e2e runs of this process pointed at it:
// answers the token request properly, and every other request as `mode` says, one connection at
// a time. Counts the requests by their request line.
class SlowServer {
 public:
  enum class Mode { kNeverAnswer, kTrickle };

  explicit SlowServer(Mode mode) : mode_(mode) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bound_ = ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
             ::listen(listener_, 16) == 0 &&
             ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (!bound_) return;
    UseEndpoint("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
    thread_ = std::thread([this] { Serve(); });
  }

  ~SlowServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }

  bool bound() const { return bound_; }

  std::map<std::string, int> Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // Waits for `fd` to be readable, giving up when the server stops.
  bool Readable(int fd) {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      int n = ::poll(&p, 1, 50);
      if (n > 0) return true;
      if (n < 0) return false;
    }
    return false;
  }

  void Serve() {
    std::vector<int> connections;
    while (!stop_) {
      if (!Readable(listener_)) break;
      int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      connections.push_back(connection);
      Handle(connection);
    }
    for (int c : connections) ::close(c);
  }

  // Serves the requests of one connection until it ends or one of them is held up.
  void Handle(int connection) {
    std::string pending;
    char buffer[8192];
    while (Readable(connection)) {
      ssize_t n = ::read(connection, buffer, sizeof buffer);
      if (n <= 0) return;
      pending.append(buffer, static_cast<size_t>(n));
      size_t headEnd = pending.find("\r\n\r\n");
      if (headEnd == std::string::npos) continue;
      std::string line = pending.substr(0, pending.find("\r\n"));
      size_t length = 0;
      if (size_t at = pending.find("Content-Length: "); at != std::string::npos && at < headEnd) {
        length = std::stoul(pending.substr(at + 16));
      }
      if (pending.size() < headEnd + 4 + length) continue;
      pending.erase(0, headEnd + 4 + length);
      {
        std::lock_guard lock(mutex_);
        ++requests_[line.substr(0, line.rfind(' '))];
      }
      if (line.rfind("POST /oauth/token ", 0) == 0) {
        const std::string token =
            R"({"access_token":"slow-token","token_type":"bearer","expires_in":600})";
        Send(connection, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                             std::to_string(token.size()) + "\r\n\r\n" + token);
        continue;
      }
      if (mode_ == Mode::kTrickle) {
        // A whole answer would be 1,000 bytes; one comes every 100 ms for 5 s, longer than the
        // limit, and then no more.
        Send(connection,
             "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
             "Content-Length: 1000\r\n\r\n");
        for (int i = 0; i < 50 && !stop_ && Send(connection, " "); ++i) {
          std::this_thread::sleep_for(100ms);
        }
      }
      // Never answers: the connection stays open until the client gives up or the server stops.
      while (Readable(connection)) {
        if (::read(connection, buffer, sizeof buffer) <= 0) return;
      }
      return;
    }
  }

  static bool Send(int connection, const std::string& bytes) {
    return ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }

  Mode mode_;
  int listener_ = -1;
  bool bound_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, int> requests_;
};

TEST(TimeLimitE2e, EndsTheExchangeAtTheLimitOnceWithoutRetries) {
  const struct Case {
    const char* name;
    SlowServer::Mode mode;
    const char* received;  // what pelko says it had when the limit came
    int fromMs;            // when the limit comes: the answer's last byte plus the 3 s limit
  } cases[] = {
      {"never answers", SlowServer::Mode::kNeverAnswer, "0 bytes", 2950},
      {"trickles part of its answer", SlowServer::Mode::kTrickle, "50 out of 1000 bytes", 7850},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SlowServer server(c.mode);
    ASSERT_TRUE(server.bound()) << "no port to listen on";
    RunOptions options;
    options.args = {"--client-id", "id", "--client-secret", "secret", "list", "documents"};
    options.timeout = 30s;
    auto start = std::chrono::steady_clock::now();
    RunResult run = RunBinary(kPelko, options);
    auto took = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    const std::string url = "http://127.0.0.1:" + std::to_string(E2ePort()) + "/documents";
    std::smatch match;
    ASSERT_TRUE(std::regex_match(
        run.err, match,
        std::regex("Error: Get \"" + url + "\": Operation timed out after ([0-9]+) milliseconds " +
                   "with " + c.received + " received\\.\n")))
        << run.err;
    // libcurl notices the limit on its next wake-up, which a loaded machine delays.
    const int elapsedMs = std::stoi(match[1]);
    EXPECT_GE(elapsedMs, c.fromMs) << "the limit of the build";
    EXPECT_LT(elapsedMs, c.fromMs + 1050) << "the limit of the build";
    EXPECT_GE(took, std::chrono::milliseconds(c.fromMs - 50));
    EXPECT_LT(took, std::chrono::milliseconds(c.fromMs + 3000))
        << "one exchange, no waits for retries";
    auto requests = server.Requests();
    EXPECT_EQ(requests["GET /documents"], 1) << "a timed-out exchange is not retried";
    EXPECT_EQ(requests["POST /oauth/token"], 1);
  }
}

}  // namespace
}  // namespace pelko::e2e
