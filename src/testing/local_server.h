#pragma once

#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/handles.h"

namespace pelko {

// A cpp-httplib server (HTTP, or HTTPS with a certificate) on a free loopback port, serving from
// a background thread from construction until destruction, with a pool of 64 handler threads.
// `routes` registers the handlers before the server listens. Counts accepted connections.
class LocalServer {
 public:
  using Routes = std::function<void(httplib::Server&)>;

  explicit LocalServer(const Routes& routes);
  // HTTPS on "localhost" with this certificate chain and key.
  LocalServer(const std::string& certPath, const std::string& keyPath, const Routes& routes);
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT", or "https://localhost:PORT" for HTTPS.
  const std::string& url() const { return url_; }
  // Connections accepted so far.
  int Connections() const { return connections_->load(); }

 private:
  void Start(const Routes& routes, const std::string& scheme, const std::string& host);

  std::shared_ptr<std::atomic<int>> connections_ = std::make_shared<std::atomic<int>>(0);
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::string url_;
  std::atomic<bool> listenEnded_{false};
  std::thread thread_;
};

// A loopback port where connections are established (the kernel completes the handshake) but
// nobody ever accepts or answers them: a server that hangs.
class SilentPort {
 public:
  SilentPort();
  ~SilentPort();
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  SocketHandle socket_;
  int port_ = 0;
};

// A loopback port where nothing listens: connecting to it is refused.
int ClosedPort();

// A CA and a server certificate for localhost and 127.0.0.1 signed by it, made with the openssl
// command in a new temporary directory. Paths are empty when openssl failed.
struct TestCertificates {
  std::string dir;
  std::string caPath;
  std::string certPath;
  std::string keyPath;
};
TestCertificates MakeTestCertificates();

}  // namespace pelko
