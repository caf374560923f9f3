#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>

#include "answer.h"

namespace pelko::emulator {

// What a test asked the emulator to do instead of, or before, answering normally: scripted
// answers on a method and path pattern, latency, and random 503s and dropped connections.
// Thread-safe; the waits are interruptible by Release, Reset and Stop.
class FaultPlan {
 public:
  // kServeThenDrop and kServeLate lose the answer of a request that did its work (a document
  // made): the first closes the connection instead of answering, the second answers `lateMs`
  // later.
  enum class Action { kServe, kAnswer, kDrop, kHang, kServeThenDrop, kServeLate };

  // How one request is to be treated: wait `delayMs`, then act. `answer` is set for kAnswer.
  struct Decision {
    Action action = Action::kServe;
    int delayMs = 0;
    Answer answer;
    int lateMs = 0;
  };

  // `latencyMs` is the fixed latency of every request after start-up and after Reset.
  explicit FaultPlan(int latencyMs);

  // Adds one script from its JSON form (see emulator/README.md); returns an error text or "".
  std::string AddScript(const nlohmann::json& script);
  // Latency: {"ms": N} fixed, or {"min_ms", "max_ms", "seed"} drawn per request.
  std::string SetLatency(const nlohmann::json& latency);
  // {"error_percent", "drop_percent", "seed"}: shares of requests answered 503 or dropped.
  std::string SetFaults(const nlohmann::json& faults);

  // Takes the first script whose method and path pattern match (using up one of its answers),
  // else applies the fault rates; the latency applies whenever no script matched.
  Decision Decide(const std::string& method, const std::string& rawPath);

  // Waits `ms`, or less when released or stopped.
  void Sleep(int ms);
  // Waits until Release, Reset or Stop.
  void WaitForRelease();

  // Ends every current wait.
  void Release();
  // Back to the start-up plan: no scripts, no faults, the start-up latency; ends every wait.
  void Reset();
  // Ends every wait for good; later waits return at once.
  void Stop();

  nlohmann::ordered_json ScriptsJson() const;

 private:
  struct Script {
    std::string method;
    std::string pathPattern;
    int remaining = 1;
    Action action = Action::kAnswer;
    int delayMs = 0;
    int lateMs = 0;
    Answer answer;
    nlohmann::json source;
  };

  static bool GlobMatch(const std::string& pattern, const std::string& text);

  const int startupLatencyMs_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  uint64_t releases_ = 0;
  bool stopped_ = false;
  std::deque<Script> scripts_;
  int latencyMinMs_;
  int latencyMaxMs_;
  double errorPercent_ = 0;
  double dropPercent_ = 0;
  std::mt19937_64 random_;
};

}  // namespace pelko::emulator
