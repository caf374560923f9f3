#include "emulator_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "connection_drop.h"
#include "counting_task_queue.h"
#include "path_route.h"

namespace pelko::emulator {
namespace {

// Enough for 30 parallel clients with keep-alive, the control client and stragglers: each open
// connection holds one thread until it closes or idles out.
constexpr size_t kWorkerThreads = 128;
constexpr size_t kKeepAliveRequests = 10000;
constexpr time_t kKeepAliveSeconds = 5;
constexpr size_t kMaxBodyBytes = size_t{16} << 30;
// Larger bodies go to disk as they arrive: 30 clients uploading scans of hundreds of MB at once
// must not need their total in memory.
constexpr size_t kBodyInMemory = size_t{8} << 20;
// The most read from disk at once for an answer streamed from a stored body.
constexpr size_t kStreamChunk = size_t{1} << 20;
// How long a request or an answer may stand still on its connection before the server gives up
// on it. cpp-httplib's own default, 5 s, fails an upload with 400 as soon as a congested link
// leaves one connection without a byte for that long (seen on a shared slow link); a service
// waits longer than its clients' own limit on silence (120 s), so that the clients' limit is what
// the tests see.
constexpr time_t kStandStillSeconds = 300;

// Every request, whatever its decoded path: "." would miss paths holding an encoded line break.
constexpr char kAnyPath[] = "[\\s\\S]*";

// cpp-httplib reads the body of a POST, PUT, PATCH or DELETE without Content-Length or chunked
// encoding until the connection closes, so a bodiless DELETE on a keep-alive connection would
// wait for the read timeout and get a 400. HTTP/1.1 says such a request has no body: say so
// before the body is read, and mark the header as ours so the request log leaves it out.
httplib::Server::HandlerResponse DeclareMissingBodies(const httplib::Request& req,
                                                      httplib::Response&) {
  if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")) {
    auto& mutableReq = const_cast<httplib::Request&>(req);  // the server's own, non-const object
    mutableReq.set_header("Content-Length", "0");
    mutableReq.set_header(TrafficLog::kAddedLengthMarker, "1");
  }
  return httplib::Server::HandlerResponse::Unhandled;
}

// cpp-httplib's stop() does nothing until listen_after_bind() has started, so a stop signal that
// arrives between Bind and Run would be lost and Run would never return. Closing the bound socket
// directly ends the accept loop whether or not it has started.
template <class Base>
class StoppableServer : public Base {
 public:
  using Base::Base;

  void CloseListener() {
    socket_t sock = this->svr_sock_.exchange(INVALID_SOCKET);
    if (sock == INVALID_SOCKET) return;
    shutdown(sock, SHUT_RDWR);
    close(sock);
  }

  // cpp-httplib's compiled library listens with a backlog of 5: 30 clients connecting at once on a
  // busy machine overflow it, and the kernel then answers with 1 s SYN retries or resets instead
  // of connections. Listening again on the bound socket only widens its queue.
  void WidenBacklog() { ::listen(this->svr_sock_, static_cast<int>(kWorkerThreads)); }
};

}  // namespace

EmulatorServer::EmulatorServer(EmulatorOptions options)
    : options_(std::move(options)),
      faults_(options_.latencyMs),
      service_(options_.credentials, traffic_),
      control_(service_, faults_, traffic_, link_) {
  if (!options_.certFile.empty()) {
    auto tls = std::make_unique<StoppableServer<httplib::SSLServer>>(options_.certFile.c_str(),
                                                                     options_.keyFile.c_str());
    closeListener_ = [server = tls.get()] { server->CloseListener(); };
    widenBacklog_ = [server = tls.get()] { server->WidenBacklog(); };
    server_ = std::move(tls);
  } else {
    auto plain = std::make_unique<StoppableServer<httplib::Server>>();
    closeListener_ = [server = plain.get()] { server->CloseListener(); };
    widenBacklog_ = [server = plain.get()] { server->WidenBacklog(); };
    server_ = std::move(plain);
  }
  server_->new_task_queue = [this] {
    return new CountingTaskQueue(kWorkerThreads, [this] { traffic_.CountConnection(); });
  };
  // SO_REUSEADDR alone: a restart may take the port over from TIME_WAIT, but two emulators can
  // never listen on one port and split the tests' traffic between them.
  server_->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Answers go out in several writes (head, then body); with Nagle's algorithm the second waits
  // for the client's delayed ACK, adding about 40 ms to every exchange.
  server_->set_tcp_nodelay(true);
  server_->set_keep_alive_max_count(kKeepAliveRequests);
  server_->set_keep_alive_timeout(kKeepAliveSeconds);
  server_->set_read_timeout(kStandStillSeconds, 0);
  server_->set_write_timeout(kStandStillSeconds, 0);
  server_->set_payload_max_length(kMaxBodyBytes);
  server_->set_pre_routing_handler(DeclareMissingBodies);
  server_->Get(kAnyPath,
               [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); });
  auto serveWithBody = [this](const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& reader) {
    ServeWithBody(req, res, reader);
  };
  server_->Post(kAnyPath, serveWithBody);
  server_->Put(kAnyPath, serveWithBody);
  server_->Delete(kAnyPath, serveWithBody);
  server_->Patch(kAnyPath, serveWithBody);
}

int EmulatorServer::Bind(std::string& error, bool& inUse) {
  inUse = false;
  if (!server_->is_valid()) {
    error = "cannot load the certificate '" + options_.certFile + "' and key '" + options_.keyFile +
            "'";
    return -1;
  }
  errno = 0;
  int port = options_.port;
  bool bound = port == 0 ? (port = server_->bind_to_any_port(options_.host)) > 0
                         : server_->bind_to_port(options_.host, port);
  if (!bound) {
    inUse = errno == EADDRINUSE;
    error = "cannot listen on " + options_.host + ":" + std::to_string(options_.port) +
            (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
    return -1;
  }
  widenBacklog_();
  return port;
}

bool EmulatorServer::Run() { return server_->listen_after_bind(); }

void EmulatorServer::Stop() {
  faults_.Stop();
  link_.Stop();
  closeListener_();
}

void EmulatorServer::Write(const Answer& answer, httplib::Response& res, bool onLink) {
  res.status = answer.status;
  for (const auto& [name, value] : answer.headers) res.set_header(name, value);
  if (onLink && link_.DownLimited() && (answer.storedBody || !answer.body.empty())) {
    // The same answer, sent in pieces that each wait for their turn on the link.
    auto body = std::make_shared<const std::string>(answer.body);
    auto stored = answer.storedBody;
    const size_t size = stored ? stored->size() : body->size();
    res.set_content_provider(
        size, answer.contentType,
        [this, body, stored](size_t offset, size_t length, httplib::DataSink& sink) {
          const size_t n = std::min(length, LinkModel::kPieceBytes);
          std::string piece = stored ? stored->Read(offset, n) : body->substr(offset, n);
          link_.CarryDown(piece.size());
          return !piece.empty() && sink.write(piece.data(), piece.size());
        });
  } else if (answer.storedBody) {
    res.set_content_provider(
        answer.storedBody->size(), answer.contentType,
        [stored = answer.storedBody](size_t offset, size_t length, httplib::DataSink& sink) {
          std::string chunk = stored->Read(offset, std::min(length, kStreamChunk));
          return !chunk.empty() && sink.write(chunk.data(), chunk.size());
        });
  } else if (!answer.body.empty() || !answer.contentType.empty()) {
    res.set_content(answer.body, answer.contentType);
  }
}

void EmulatorServer::ServeWithBody(const httplib::Request& req, httplib::Response& res,
                                   const httplib::ContentReader& reader) {
  // Read here rather than by cpp-httplib, which refuses x-www-form-urlencoded bodies over 8 KiB
  // (and libcurl labels a plain POST body so): the service takes file bytes under any type. The
  // server's Request is not const; the handler signature only says so.
  if (req.is_multipart_form_data()) {
    if (reader([](const httplib::MultipartFormData&) { return true; },
               [](const char*, size_t) { return true; })) {
      Write(MessageAnswer(415, "multipart bodies are not part of the service"), res, true);
    }
    return;
  }
  std::string& body = const_cast<httplib::Request&>(req).body;
  std::unique_ptr<StoredBody> stored;
  // Control requests (a scripted answer of any size) are read by the control interface from
  // memory; only service requests carry documents.
  const bool mayStore = ParseTarget(req.target).segments.front() != "_control";
  // On failure (the client went away, the body is too large, the disk is full) cpp-httplib has
  // set the status.
  const bool onLink = mayStore && link_.UpLimited();
  if (!reader([&](const char* data, size_t size) {
        if (onLink) link_.CarryUp(size);
        if (stored) return stored->Append(data, size);
        body.append(data, size);
        if (!mayStore || body.size() <= kBodyInMemory) return true;
        stored = StoredBody::Create();
        if (!stored || !stored->Append(body.data(), body.size())) return false;
        std::string().swap(body);
        return true;
      })) {
    return;
  }
  if (stored && !stored->Finish()) {
    Write(MessageAnswer(500, "the emulator could not store the body"), res, true);
    return;
  }
  Serve(req, res, std::move(stored));
}

void EmulatorServer::Serve(const httplib::Request& req, httplib::Response& res,
                           std::shared_ptr<const StoredBody> stored) {
  PathRoute route = ParseTarget(req.target);
  if (route.segments.front() == "_control") {
    Write(control_.Handle(req, route), res, false);
    return;
  }
  size_t entry = traffic_.Begin(req, route.rawPath, RouteKey(req.method, route.segments),
                                FirstServiceRequestOnConnection(), stored ? stored->size() : 0);
  FaultPlan::Decision decision = faults_.Decide(req.method, route.rawPath);
  if (decision.delayMs > 0) faults_.Sleep(decision.delayMs);
  if (decision.action == FaultPlan::Action::kHang) faults_.WaitForRelease();
  if (decision.action == FaultPlan::Action::kDrop || decision.action == FaultPlan::Action::kHang) {
    // Logged first, so that a client seeing the connection end also sees it in the log.
    traffic_.End(entry, 0, true);
    DropConnection(req);
    return;
  }
  Answer answer = decision.action == FaultPlan::Action::kAnswer
                      ? decision.answer
                      : service_.Handle(req, route, stored);
  if (LoseAnswer(decision, req, entry, answer.status)) return;
  Write(answer, res, true);
  // The answer goes out after this returns, so the log holds it before the client has it.
  traffic_.End(entry, answer.status, false);
}

bool EmulatorServer::LoseAnswer(const FaultPlan::Decision& decision, const httplib::Request& req,
                                size_t entry, int status) {
  if (decision.action == FaultPlan::Action::kServeLate) {
    faults_.Sleep(decision.lateMs);
    return false;
  }
  if (decision.action != FaultPlan::Action::kServeThenDrop) return false;
  // The work is done (its status is logged), but the client never learns of it.
  traffic_.End(entry, status, true);
  DropConnection(req);
  return true;
}

}  // namespace pelko::emulator
