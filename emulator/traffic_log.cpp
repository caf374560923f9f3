/*
 * Keeps a request log and counters behind one mutex and renders both as JSON. Begin appends an
 * entry and returns its index; End uses that index to fill in the outcome, so the entry shows as
 * unfinished in between. The two calls must be paired because they raise and lower the in-flight
 * count. Reset clears the history but keeps the live levels: requests in flight and documents
 * held.
 */
#include "traffic_log.h"

#include <algorithm>
#include <cctype>

namespace pelko::emulator {

size_t TrafficLog::Begin(const httplib::Request& req, const std::string& rawPath,
                         const std::string& routeKey, bool newConnection, size_t storedSize) {
  Entry entry;
  bool lengthAdded = req.has_header(kAddedLengthMarker);
  entry.method = req.method;
  entry.target = req.target;
  for (const auto& [name, value] : req.headers) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // cpp-httplib adds these for its own bookkeeping; they never came over the wire.
    if (lower == "remote_addr" || lower == "remote_port" || lower == "local_addr" ||
        lower == "local_port" || lower == "x-emulator-added-length" ||
        (lengthAdded && lower == "content-length")) {
      continue;
    }
    entry.headers.emplace_back(std::move(lower), value);
  }
  entry.newConnection = newConnection;
  entry.bodySize = storedSize > 0 ? storedSize : req.body.size();
  entry.bodyKept = entry.bodySize <= kLoggedBodyLimit;
  if (entry.bodyKept) entry.body = req.body;

  std::lock_guard lock(mutex_);
  ++byPath_[req.method + " " + rawPath];
  ++byRoute_[routeKey];
  if (newConnection) ++serviceConnections_;
  // Counts this request before comparing: with two running and a peak of two, the peak becomes
  // three.
  inFlightMax_ = std::max(inFlightMax_, ++inFlight_);
  entries_.push_back(std::move(entry));
  return entries_.size() - 1;
}

void TrafficLog::End(size_t index, int status, bool dropped) {
  std::lock_guard lock(mutex_);
  // Comes before the index check so that a request begun before a reset still lowers the count.
  --inFlight_;
  // A reset may have emptied the log while the request was running.
  if (index >= entries_.size()) return;
  entries_[index].status = status;
  entries_[index].dropped = dropped;
  entries_[index].finished = true;
}

void TrafficLog::CountConnection() {
  std::lock_guard lock(mutex_);
  ++connections_;
}

void TrafficLog::SetDocumentsHeld(size_t held) {
  std::lock_guard lock(mutex_);
  documentsHeld_ = held;
  documentsHeldMax_ = std::max(documentsHeldMax_, held);
}

void TrafficLog::Reset() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  byPath_.clear();
  byRoute_.clear();
  connections_ = 0;
  serviceConnections_ = 0;
  // Requests still running will call End later, so inFlight_ is left alone and the peak restarts
  // from it: with four running, the new peak is four, not zero.
  inFlightMax_ = inFlight_;
  documentsHeldMax_ = documentsHeld_;
}

nlohmann::ordered_json TrafficLog::LogJson() const {
  std::lock_guard lock(mutex_);
  nlohmann::ordered_json requests = nlohmann::ordered_json::array();
  for (const Entry& e : entries_) {
    nlohmann::ordered_json headers = nlohmann::ordered_json::object();
    for (const auto& [name, value] : e.headers) {
      // A repeated header has one pair per occurrence, but a JSON key holds one value, so the
      // values are joined: "a" then "b" gives "a, b".
      if (headers.contains(name)) {
        headers[name] = headers[name].get<std::string>() + ", " + value;
      } else {
        headers[name] = value;
      }
    }
    nlohmann::ordered_json item = {
        {"method", e.method}, {"path", e.target}, {"headers", headers}, {"body_size", e.bodySize}};
    // Leaving the key out tells a body too large to keep from an empty one, which appears as "".
    if (e.bodyKept) item["body"] = e.body;
    item["status"] = e.status;
    item["dropped"] = e.dropped;
    item["finished"] = e.finished;
    item["new_connection"] = e.newConnection;
    requests.push_back(std::move(item));
  }
  return {{"requests", requests}};
}

nlohmann::ordered_json TrafficLog::CountersJson() const {
  std::lock_guard lock(mutex_);
  long total = 0;
  // Begin adds one to a single route per request, so the route counts sum to the requests since
  // the last reset.
  for (const auto& [key, count] : byRoute_) total += count;
  auto tokens = byRoute_.find("POST /oauth/token");
  return {{"requests_total", total},
          {"token_requests", tokens == byRoute_.end() ? 0 : tokens->second},
          {"connections_accepted", connections_},
          {"service_connections", serviceConnections_},
          {"in_flight", inFlight_},
          {"in_flight_max", inFlightMax_},
          {"documents_held", documentsHeld_},
          {"documents_held_max", documentsHeldMax_},
          {"by_path", byPath_},
          {"by_route", byRoute_}};
}

}  // namespace pelko::emulator
