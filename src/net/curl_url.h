#pragma once

#include <string>

#include "base/result.h"
#include "net/curl_handles.h"
#include "net/url.h"

namespace pelko {

// A URL parsed by libcurl's URL API, the same parser the transfer uses, so that what is checked
// when a request is built is what is later sent. Move-only; one thread at a time.
class CurlUrl {
 public:
  // Fails with libcurl's reason when `text` is not an absolute URL it can use.
  static Result<CurlUrl> Parse(const std::string& text);

  CURLU* get() const { return handle_.get(); }
  // One part ("" when absent), read with libcurl's `flags`.
  std::string Part(CURLUPart part, unsigned int flags = 0) const;
  // "host" or "host:port" when the port is not the scheme's default; IPv6 hosts in brackets.
  std::string HostPort() const;
  // "/path" or "/path?query", the target of the request line.
  std::string Target() const;
  // The parts as plain text.
  Url ToUrl() const;

 private:
  explicit CurlUrl(CurlUrlHandle h) : handle_(std::move(h)) {}
  CurlUrlHandle handle_;
};

}  // namespace pelko
