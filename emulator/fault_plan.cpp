#include "fault_plan.h"

namespace pelko::emulator {
namespace {

using json = nlohmann::json;

// Reads an optional integer member; false when it is present with another type.
bool ReadInt(const json& object, const char* key, int& out) {
  // An absent member leaves `out` alone, so the caller's initial value is the default. An explicit
  // null is refused, and so is 2.0, which parses as a floating-point number.
  if (!object.contains(key)) return true;
  if (!object[key].is_number_integer()) return false;
  out = object[key].get<int>();
  return true;
}

bool ReadPercent(const json& object, const char* key, double& out) {
  if (!object.contains(key)) return true;
  if (!object[key].is_number() || object[key].get<double>() < 0 ||
      object[key].get<double>() > 100) {
    return false;
  }
  out = object[key].get<double>();
  return true;
}

}  // namespace

FaultPlan::FaultPlan(int latencyMs)
    : startupLatencyMs_(latencyMs), latencyMinMs_(latencyMs), latencyMaxMs_(latencyMs) {}

std::string FaultPlan::AddScript(const json& source) {
  if (!source.is_object()) return "a script must be a JSON object";
  Script script;
  script.source = source;
  script.method = source.value("method", "*");
  script.pathPattern = source.value("path", "*");
  std::string action = source.value("action", "answer");
  if (action == "answer") {
    script.action = Action::kAnswer;
  } else if (action == "drop") {
    script.action = Action::kDrop;
  } else if (action == "hang") {
    script.action = Action::kHang;
  } else if (action == "serve_then_drop") {
    script.action = Action::kServeThenDrop;
  } else if (action == "serve_late") {
    script.action = Action::kServeLate;
  } else {
    return "unknown action '" + action + "' (answer, drop, hang, serve_then_drop or serve_late)";
  }
  script.answer.status = 200;
  if (!ReadInt(source, "times", script.remaining) ||
      !ReadInt(source, "status", script.answer.status) ||
      !ReadInt(source, "delay_ms", script.delayMs) || !ReadInt(source, "late_ms", script.lateMs) ||
      script.remaining < 1 || script.delayMs < 0 || script.lateMs < 0) {
    return "\"times\" (at least 1), \"status\", \"delay_ms\" and \"late_ms\" must be integers";
  }
  const json& body = source.contains("body") ? source["body"] : json();
  if (body.is_string()) {
    script.answer.body = body.get<std::string>();
    script.answer.contentType = source.value("content_type", "text/plain");
  } else if (!body.is_null()) {
    script.answer.body = body.dump();
    script.answer.contentType = source.value("content_type", "application/json");
  } else {
    script.answer.contentType = source.value("content_type", "");
  }
  if (source.contains("headers")) {
    if (!source["headers"].is_object()) return "\"headers\" must be an object of texts";
    for (const auto& [name, value] : source["headers"].items()) {
      if (!value.is_string()) return "\"headers\" must be an object of texts";
      script.answer.headers.emplace_back(name, value.get<std::string>());
    }
  }
  std::lock_guard lock(mutex_);
  scripts_.push_back(std::move(script));
  return "";
}

std::string FaultPlan::SetLatency(const json& latency) {
  int fixed = -1, low = 0, high = 0, seed = 1;
  if (!latency.is_object() || !ReadInt(latency, "ms", fixed) || !ReadInt(latency, "min_ms", low) ||
      !ReadInt(latency, "max_ms", high) || !ReadInt(latency, "seed", seed)) {
    return "latency takes integers \"ms\", or \"min_ms\", \"max_ms\" and \"seed\"";
  }
  // "ms" wins over a range. With no members both bounds stay 0, so {} turns latency off;
  // {"min_ms": 50} alone is refused because `high` is still 0.
  if (fixed >= 0) low = high = fixed;
  if (low < 0 || high < low) return "latency needs 0 <= min_ms <= max_ms";
  std::lock_guard lock(mutex_);
  latencyMinMs_ = low;
  latencyMaxMs_ = high;
  random_.seed(static_cast<uint64_t>(seed));
  return "";
}

std::string FaultPlan::SetFaults(const json& faults) {
  double error = 0, drop = 0;
  int seed = 1;
  if (!faults.is_object() || !ReadPercent(faults, "error_percent", error) ||
      !ReadPercent(faults, "drop_percent", drop) || !ReadInt(faults, "seed", seed) ||
      error + drop > 100) {
    return "faults take \"error_percent\" and \"drop_percent\" (0 to 100 together) and a \"seed\"";
  }
  // Both shares are replaced, so an omitted one becomes 0. The generator is shared with
  // SetLatency: the setter that ran last determines the sequence.
  std::lock_guard lock(mutex_);
  errorPercent_ = error;
  dropPercent_ = drop;
  random_.seed(static_cast<uint64_t>(seed));
  return "";
}

FaultPlan::Decision FaultPlan::Decide(const std::string& method, const std::string& rawPath) {
  std::lock_guard lock(mutex_);
  for (auto it = scripts_.begin(); it != scripts_.end(); ++it) {
    if ((it->method != "*" && it->method != method) || !GlobMatch(it->pathPattern, rawPath)) {
      continue;
    }
    Decision decision{it->action, it->delayMs, it->answer, it->lateMs};
    if (--it->remaining == 0) scripts_.erase(it);
    return decision;
  }
  Decision decision;
  decision.delayMs = latencyMinMs_;
  if (latencyMaxMs_ > latencyMinMs_) {
    decision.delayMs = std::uniform_int_distribution<int>(latencyMinMs_, latencyMaxMs_)(random_);
  }
  if (errorPercent_ + dropPercent_ > 0) {
    double draw = std::uniform_real_distribution<double>(0, 100)(random_);
    if (draw < dropPercent_) {
      decision.action = Action::kDrop;
    } else if (draw < dropPercent_ + errorPercent_) {
      decision.action = Action::kAnswer;
      decision.answer = MessageAnswer(503, "Service temporarily unavailable");
    }
  }
  return decision;
}

void FaultPlan::Sleep(int ms) {
  std::unique_lock lock(mutex_);
  // Comparing with the count at entry means only a later release ends this wait. A spurious
  // wake-up finds the count unchanged and goes on waiting.
  uint64_t start = releases_;
  wake_.wait_for(lock, std::chrono::milliseconds(ms),
                 [&] { return stopped_ || releases_ != start; });
}

void FaultPlan::WaitForRelease() {
  std::unique_lock lock(mutex_);
  uint64_t start = releases_;
  wake_.wait(lock, [&] { return stopped_ || releases_ != start; });
}

void FaultPlan::Release() {
  {
    // Changing the count under the mutex keeps a waiter from testing its condition and then
    // sleeping through the notification.
    std::lock_guard lock(mutex_);
    ++releases_;
  }
  wake_.notify_all();
}

void FaultPlan::Reset() {
  {
    std::lock_guard lock(mutex_);
    ++releases_;
    scripts_.clear();
    latencyMinMs_ = latencyMaxMs_ = startupLatencyMs_;
    errorPercent_ = dropPercent_ = 0;
  }
  wake_.notify_all();
}

void FaultPlan::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  wake_.notify_all();
}

nlohmann::ordered_json FaultPlan::ScriptsJson() const {
  std::lock_guard lock(mutex_);
  nlohmann::ordered_json scripts = nlohmann::ordered_json::array();
  for (const Script& s : scripts_) {
    nlohmann::ordered_json item = s.source;
    item["remaining"] = s.remaining;
    scripts.push_back(std::move(item));
  }
  return {{"scripts", scripts}};
}

bool FaultPlan::GlobMatch(const std::string& pattern, const std::string& text) {
  // Iterative "*" matching with one backtrack point, linear in practice.
  size_t p = 0, t = 0, star = std::string::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      // After a mismatch the last star takes one more character. For "*ab" on "aab" the first try
      // fails at the second a, `resume` becomes 1, and "ab" then matches to the end.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace pelko::emulator
