/*
 * Turns control requests into calls on the service, fault plan, traffic log and link model. Handle
 * checks the path length, answers GET and the one DELETE without reading the body, then parses the
 * body for POST and picks the action by the second path segment. Setters report a problem as text,
 * which Done turns into the answer.
 */
#include "control_api.h"

namespace pelko::emulator {
namespace {

using json = nlohmann::json;

// An empty problem means success and gives 200; other text becomes the message of a 400.
Answer Done(const std::string& problem) {
  return problem.empty() ? JsonAnswer(200, {{"ok", true}}) : MessageAnswer(400, problem);
}

}  // namespace

ControlApi::ControlApi(ServiceApi& service, FaultPlan& faults, TrafficLog& traffic, LinkModel& link)
    : service_(service), faults_(faults), traffic_(traffic), link_(link) {}

Answer ControlApi::Handle(const httplib::Request& req, const PathRoute& route) {
  if (route.segments.size() != 2) return MessageAnswer(404, "no such control endpoint");
  const std::string& what = route.segments[1];
  const std::string& m = req.method;
  if (m == "GET") {
    if (what == "health") return JsonAnswer(200, {{"ok", true}});
    if (what == "log") return JsonAnswer(200, traffic_.LogJson());
    if (what == "counters") return JsonAnswer(200, traffic_.CountersJson());
    if (what == "state") return JsonAnswer(200, service_.StateJson());
    if (what == "scripts") return JsonAnswer(200, faults_.ScriptsJson());
    if (what == "link") return JsonAnswer(200, link_.Json());
    return MessageAnswer(404, "no such control endpoint");
  }
  // This must stand before the POST check, which would otherwise refuse the DELETE with 405.
  if (m == "DELETE" && what == "scripts") {
    faults_.Reset();
    return Done("");
  }
  if (m != "POST") return MessageAnswer(405, "method not allowed");

  // An empty body reads as {}, so that the simple calls need no body at all.
  json body = req.body.empty() ? json::object() : json::parse(req.body, nullptr, false);
  // Parsing runs with exceptions off, so malformed text comes back as a discarded value.
  if (body.is_discarded()) return MessageAnswer(400, "the body is not JSON");
  if (what == "reset") {
    // value() below throws on anything but an object, so an array or a number is refused here.
    if (!body.is_object()) return MessageAnswer(400, "reset takes a JSON object");
    // Release first: hung requests end without an answer before the account changes.
    faults_.Reset();
    service_.Reset(body.value("keep_credentials", false), body.value("empty", false));
    traffic_.Reset();
    link_.Reset();
    return Done("");
  }
  if (what == "release") {
    faults_.Release();
    return Done("");
  }
  if (what == "credentials") return Done(service_.SetCredentials(body));
  if (what == "tokens") return Done(service_.SetTokenPolicy(body));
  if (what == "preload") return service_.Preload(body);
  if (what == "latency") return Done(faults_.SetLatency(body));
  if (what == "faults") return Done(faults_.SetFaults(body));
  if (what == "link") return Done(link_.Set(body));
  if (what == "scripts") {
    // A single script is wrapped into a one-element array so that both forms share the loop.
    for (const json& script : body.is_array() ? body : json::array({body})) {
      // The first bad script ends the loop; those already added before it are not withdrawn here.
      if (std::string problem = faults_.AddScript(script); !problem.empty()) return Done(problem);
    }
    return Done("");
  }
  return MessageAnswer(404, "no such control endpoint");
}

}  // namespace pelko::emulator
