#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "base/streams.h"

namespace pelko {

// Header fields in the order they were added. Names are stored in canonical form
// ("content-type" becomes "Content-Type"); lookups ignore case.
class Headers {
 public:
  // Replaces every value of `name` by `value`.
  void Set(const std::string& name, std::string value);
  void Add(const std::string& name, std::string value);
  void Del(const std::string& name);
  std::optional<std::string> Get(const std::string& name) const;
  bool Has(const std::string& name) const { return Get(name).has_value(); }
  const std::vector<std::pair<std::string, std::string>>& Entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

  static std::string Canonical(const std::string& name);

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// One HTTP request. The body may be absent. `contentLength` is the declared length: -1 means
// unknown, so the body goes chunked; 0 with no body means none.
struct Request {
  std::string method;
  std::string url;
  Headers header;
  std::shared_ptr<ReadCloser> body;
  int64_t contentLength = 0;
  Context ctx = Context::Background();
};

// One HTTP response. `head` is the status line and header lines exactly as received, each
// ending in CR LF, followed by the empty line.
struct Response {
  int statusCode = 0;
  std::string head;
  Headers header;
  std::shared_ptr<ReadCloser> body;
};

// Sends one request. Abstract so layers stack and tests can fake it; the real bottom is
// the platform client (platform_http_client.h), the layers are in net/, auth/ and
// client/. Thread-safe. A response may come back together with an error (the retry layer does
// that); callers treat any error as failure.
class HttpDoer {
 public:
  HttpDoer() = default;
  HttpDoer(const HttpDoer&) = delete;
  HttpDoer& operator=(const HttpDoer&) = delete;
  virtual ~HttpDoer() = default;

  virtual Result<Response> Do(Request& req) = 0;
};

}  // namespace pelko
