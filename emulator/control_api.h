#pragma once

#include <httplib.h>

#include "answer.h"
#include "fault_plan.h"
#include "link_model.h"
#include "path_route.h"
#include "service_api.h"
#include "traffic_log.h"

namespace pelko::emulator {

// The test interface under /_control/ (no authorisation; documented in emulator/README.md):
// reset, credentials and token policy, preloading, scripted answers, latency and fault rates, the
// link's rates, and reading the request log, the counters and the account. Holds references
// only; the parts must outlive it. Thread-safe as they are.
class ControlApi {
 public:
  ControlApi(ServiceApi& service, FaultPlan& faults, TrafficLog& traffic, LinkModel& link);

  // Answers one request whose first path segment is "_control".
  Answer Handle(const httplib::Request& req, const PathRoute& route);

 private:
  ServiceApi& service_;
  FaultPlan& faults_;
  TrafficLog& traffic_;
  LinkModel& link_;
};

}  // namespace pelko::emulator
