#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/streams.h"
#include "net/http.h"

namespace pelko {

// What the traffic log writes instead of a credential.
inline constexpr const char* kCredentialMask = "********";

// Writes every exchange to the traffic log as it happens: a request entry "[%04d -->] " with the
// head as sent and the body, and, when a response came back, a response entry "[%04d <--] " with
// the same number. JSON bodies are re-indented, others written as "<binary request body>" or
// "<binary response body>". Authorization values and "access_token" members are masked.
//
// Sits directly above the platform client so it sees every attempt. Thread-safe: numbers come
// from an atomic counter; the lock is held only around the single write of one entry, never
// across a send. Bodies are read whole into memory and replaced by readers over the same bytes,
// except a file's: it is rewound after being looked at, and a large one that cannot be JSON (its
// first byte says so) is not read whole. Results pass up unchanged. Failures to write the log are
// ignored.
class LoggingDoer : public HttpDoer {
 public:
  LoggingDoer(std::shared_ptr<HttpDoer> wrappedSender, std::shared_ptr<Writer> out)
      : wrappedSender_(std::move(wrappedSender)), out_(std::move(out)) {}

  Result<Response> Do(Request& req) override;

 private:
  void safeWrite(std::string_view bytes);

  const std::shared_ptr<HttpDoer> wrappedSender_;
  const std::shared_ptr<Writer> out_;
  std::mutex mutex_;
  std::atomic<uint32_t> count_{0};
};

std::shared_ptr<HttpDoer> NewLoggingDoer(std::shared_ptr<HttpDoer> wrappedSender,
                                         std::shared_ptr<Writer> out);

// The request entry for `number`; empty when the head cannot be produced. Reads the body whole
// and puts a reader over the same bytes back into the request, or rewinds a file body.
std::string formatRequest(Request& req, uint32_t number);
// The response entry for `number`; empty when the head is missing or the body cannot be read.
// Reads the body whole and puts a reader over the same bytes back into the response.
std::string formatResponse(Response& resp, uint32_t number);

}  // namespace pelko
