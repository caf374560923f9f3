#include "testing/local_server.h"

#include <cstdlib>
#include <filesystem>

#include "platform/directory.h"
#include "platform/socket_queue.h"
#include "platform/test_system.h"

namespace pelko {

namespace {

// Counts the connections the server accepts: each one becomes exactly one task.
class CountingTaskQueue : public httplib::TaskQueue {
 public:
  CountingTaskQueue(size_t threads, std::shared_ptr<std::atomic<int>> count)
      : pool_(threads), count_(std::move(count)) {}
  void enqueue(std::function<void()> fn) override {
    ++*count_;
    pool_.enqueue(std::move(fn));
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  httplib::ThreadPool pool_;
  std::shared_ptr<std::atomic<int>> count_;
};

}  // namespace

LocalServer::LocalServer(const Routes& routes) : server_(std::make_unique<httplib::Server>()) {
  Start(routes, "http", "127.0.0.1");
}

LocalServer::LocalServer(const std::string& certPath, const std::string& keyPath,
                         const Routes& routes)
    : server_(std::make_unique<httplib::SSLServer>(certPath.c_str(), keyPath.c_str())) {
  Start(routes, "https", "localhost");
}

void LocalServer::Start(const Routes& routes, const std::string& scheme, const std::string& host) {
  auto count = connections_;
  server_->new_task_queue = [count] { return new CountingTaskQueue(64, count); };
  server_->set_keep_alive_max_count(1000000);
  // The head and the body go out in separate writes; without this Nagle holds the second.
  server_->set_tcp_nodelay(true);
  routes(*server_);
  // Once bound the socket listens, so clients may connect before the accept loop runs.
  port_ = server_->bind_to_any_port("127.0.0.1");
  url_ = scheme + "://" + host + ":" + std::to_string(port_);
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    listenEnded_ = true;
  });
}

LocalServer::~LocalServer() {
  // stop() does nothing before the accept loop has started, so wait for that moment first; it
  // comes within microseconds of construction.
  while (!server_->is_running() && !listenEnded_) std::this_thread::yield();
  server_->stop();
  thread_.join();
}

namespace {
// A socket bound to a free loopback port, listening unless `backlog` is 0; its port number in
// `port`.
SocketHandle BoundSocket(int& port, int backlog) {
  auto socket = OpenLoopbackSocket(backlog);
  if (!socket.ok()) return SocketHandle();
  port = socket->second;
  return socket->first;
}
}  // namespace

SilentPort::SilentPort() { socket_ = BoundSocket(port_, 64); }

SilentPort::~SilentPort() {
  if (socket_.valid()) CloseSocket(socket_);
}

int ClosedPort() {
  int port = 0;
  if (SocketHandle socket = BoundSocket(port, 0); socket.valid()) CloseSocket(socket);
  return port;
}

TestCertificates MakeTestCertificates() {
  namespace fs = std::filesystem;
  auto made = MakeTemporaryDirectory("pelko-test-ca-");
  if (!made.ok()) return {};
  const std::string& tmpl = *made;
  TestCertificates c{tmpl, tmpl + "/ca.pem", tmpl + "/server.pem", tmpl + "/server.key"};
  std::string script =
      "cd '" + tmpl +
      "' && "
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
      "-subj /CN=pelko-test-ca -keyout ca.key -out ca.pem && "
      "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
      "-subj /CN=localhost -keyout server.key -out server.csr && "
      "printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\n' > ext.cnf && "
      "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
      "-extfile ext.cnf -out server.pem";
  if (std::system(("(" + script + ") >/dev/null 2>&1").c_str()) != 0) return {tmpl, "", "", ""};
  return c;
}

}  // namespace pelko
