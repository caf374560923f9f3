#pragma once

#include <httplib.h>

#include <functional>
#include <memory>
#include <string>

#include "control_api.h"
#include "fault_plan.h"
#include "link_model.h"
#include "service_api.h"
#include "traffic_log.h"

namespace pelko::emulator {

struct EmulatorOptions {
  std::string host = "127.0.0.1";
  int port = 0;          // 0 picks a free port
  std::string certFile;  // both set: HTTPS
  std::string keyFile;
  Credentials credentials;
  int latencyMs = 0;
};

// The emulator as one HTTP(S) server: every request is routed on its raw target to the control
// interface or, after the fault plan had its say, to the service contract. Bind, then Run on one
// thread; Stop from any other thread makes Run return.
class EmulatorServer {
 public:
  explicit EmulatorServer(EmulatorOptions options);

  // Binds the listening socket; returns the port, or -1 with `error` set and `inUse` telling
  // whether another socket holds the port. Exclusive: another server already on the port makes
  // this fail (cpp-httplib's default options would share the port).
  int Bind(std::string& error, bool& inUse);
  // Serves until Stop. Returns false when the server could not run.
  bool Run();
  // Ends waits on scripted hangs and latency, stops accepting and makes Run return once the open
  // connections are done. Works also when called before Run has started.
  void Stop();

 private:
  void ServeWithBody(const httplib::Request& req, httplib::Response& res,
                     const httplib::ContentReader& reader);
  // `stored` holds the body when it was too large to keep in `req.body`.
  void Serve(const httplib::Request& req, httplib::Response& res,
             std::shared_ptr<const StoredBody> stored = nullptr);
  // `onLink`: the answer of a service request, which goes over the modelled link.
  void Write(const Answer& answer, httplib::Response& res, bool onLink);
  // For a request served with its answer to be lost: waits, or drops the connection. True when
  // the answer is gone for good.
  bool LoseAnswer(const FaultPlan::Decision& decision, const httplib::Request& req, size_t entry,
                  int status);

  const EmulatorOptions options_;
  TrafficLog traffic_;
  FaultPlan faults_;
  LinkModel link_;
  ServiceApi service_;
  ControlApi control_;
  std::unique_ptr<httplib::Server> server_;
  std::function<void()> closeListener_;  // ends server_'s accept loop, started or not
  std::function<void()> widenBacklog_;   // lets the bound socket queue a burst of connections
};

}  // namespace pelko::emulator
