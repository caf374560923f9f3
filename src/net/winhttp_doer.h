#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "config/build_settings.h"
#include "net/http.h"
#include "net/platform_http_client.h"

namespace pelko {

struct WinHttpDoerOptions {
  // Limit on silence: an exchange fails with a timeout error when no byte moved for this long
  // (connecting, sending, waiting for the head, each read of the body). A steady transfer of any
  // length goes on.
  long silenceLimitMs = kExchangeTimeoutMs;
};

// The platform HTTP client on Windows over WinHTTP, the bottom of every sender stack there.
// HTTP/1.1; the head carries RenderRequestHead's lines (WinHTTP writes the Host and length lines
// itself). TLS checks certificates against the system's store (Schannel). Proxies come from the
// same environment variables and rules as on Linux (ProxyFor), decided per request; each proxy
// has a WinHTTP session of its own that names it, and direct requests one without a proxy. The
// system's own proxy settings are not used. Redirects are followed by
// redirect_policy.h, the same as on Linux; no cookie store. Answers are held as
// answer_body.h says, a large one in the request context's spool place when it has one. A
// timeout reads as on Linux: "Operation timed out after N milliseconds with M bytes received".
//
// Request bodies are sent with their declared length: a body of unknown length is a file whose
// size is taken, or else read into memory first, because WinHTTP under wine hangs on bodies
// without a length. Thread-safe: the sessions' connections are reused by any thread.
// A cancelled request context closes the request handle, which ends a transfer at once.
class WinHttpDoer : public HttpDoer {
 public:
  explicit WinHttpDoer(WinHttpDoerOptions options = {});
  ~WinHttpDoer() override;

  Result<Response> Do(Request& req) override;

 private:
  Result<Response> Exchange(const Request& req, const struct Url& url, std::string& location);
  // The session for requests through `proxy` ("host:port"; empty: direct), opened on first use;
  // null when WinHTTP cannot open one.
  void* Session(const std::wstring& proxy);

  const WinHttpDoerOptions options_;
  std::mutex sessionsMu_;
  std::map<std::wstring, void*> sessions_;
};

}  // namespace pelko
