#pragma once

#include <httplib.h>

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace pelko::emulator {

// What the emulator has seen of the service requests (control requests are not recorded): a log
// of every request and the counters tests wait on. Thread-safe: one lock around each update.
class TrafficLog {
 public:
  // Bodies up to this size are kept whole in the log; larger ones only by size.
  static constexpr size_t kLoggedBodyLimit = 8192;
  // A header the server adds to a request that came without Content-Length, which it then gives
  // "Content-Length: 0"; the log leaves both out, showing the headers as they came.
  static constexpr char kAddedLengthMarker[] = "X-Emulator-Added-Length";

  // Records a request as it arrives and counts it under its raw path and its route key, and its
  // connection when `newConnection` (the first service request on it); returns the entry's
  // index for End.
  // `storedSize` is the size of a body kept on disk instead of in `req.body` (none: 0).
  size_t Begin(const httplib::Request& req, const std::string& rawPath, const std::string& routeKey,
               bool newConnection, size_t storedSize = 0);
  // Records how the request ended: the status sent, or 0 with `dropped` when no answer was sent.
  void End(size_t index, int status, bool dropped);

  // Called once per accepted TCP connection.
  void CountConnection();
  // The number of stored documents after every change; the highest value is kept as well.
  void SetDocumentsHeld(size_t held);

  // Forgets the log and zeroes every counter except the documents currently held.
  void Reset();

  nlohmann::ordered_json LogJson() const;
  nlohmann::ordered_json CountersJson() const;

 private:
  struct Entry {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    size_t bodySize = 0;
    std::string body;
    bool bodyKept = false;
    int status = 0;
    bool dropped = false;
    bool finished = false;
    bool newConnection = false;
  };

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::map<std::string, long> byPath_;
  std::map<std::string, long> byRoute_;
  long connections_ = 0;
  long serviceConnections_ = 0;
  long inFlight_ = 0;
  long inFlightMax_ = 0;
  size_t documentsHeld_ = 0;
  size_t documentsHeldMax_ = 0;
};

}  // namespace pelko::emulator
