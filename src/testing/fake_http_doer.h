#pragma once

#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "net/http.h"

namespace pelko {

// One scripted answer: an error when `err` is set, otherwise a response with this status, body
// and headers.
struct FakeAnswer {
  int status = 200;
  std::string body;
  Headers header;
  Error err;
};

// What a FakeHttpDoer was asked, with the body as it was read.
struct RecordedRequest {
  std::string method;
  std::string url;
  Headers header;
  std::string body;
  int64_t contentLength = 0;
};

// An HttpDoer for tests of the layers above the platform client: answers from a script, one
// answer per call (the last one repeats when the script runs out), or from a function of the
// request, and records every request.
// The response head is a plausible wire form of the answer. Thread-safe.
class FakeHttpDoer : public HttpDoer {
 public:
  explicit FakeHttpDoer(std::vector<FakeAnswer> script);
  // Answers with these statuses and empty bodies.
  FakeHttpDoer(std::initializer_list<int> statuses);
  // Answers each request from `service`, a stand-in for the whole service in tests of a command
  // run; it is called from the senders' threads, so it must be thread-safe when they are several.
  explicit FakeHttpDoer(std::function<FakeAnswer(const RecordedRequest&)> service);

  Result<Response> Do(Request& req) override;

  std::vector<RecordedRequest> Requests() const;
  size_t Calls() const;

 private:
  const std::vector<FakeAnswer> script_;
  const std::function<FakeAnswer(const RecordedRequest&)> service_;
  mutable std::mutex mu_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace pelko
