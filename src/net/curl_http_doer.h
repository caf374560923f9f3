#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock.h"
#include "config/build_settings.h"
#include "net/answer_body.h"
#include "net/http.h"
#include "net/platform_http_client.h"

namespace pelko {

class CurlUrl;

struct CurlHttpDoerOptions {
  // CA file for TLS verification; empty means the system's roots.
  std::string caBundle = kCaBundle;
  // Limit on silence: an exchange fails once no byte has moved either way for this long, and
  // connecting may take no longer. A steady transfer of any length goes on.
  long silenceLimitMs = kExchangeTimeoutMs;
};

// The platform HTTP client over libcurl, the bottom of every sender stack. HTTP/1.1 only; the
// head on the wire is exactly RenderRequestHead's. Proxies come from HTTP_PROXY, HTTPS_PROXY and
// NO_PROXY in either case; redirects are followed (at most 10, HTTP and HTTPS only, method and
// body as browsers do, no Authorization or Cookie sent on to another host); no cookie store.
//
// Thread-safe. Each call borrows an idle transfer (easy and multi handle) from a pool, so
// connections stay open for the next request of any thread; DNS answers and TLS sessions live in
// one share handle. A cancelled request context aborts the transfer within milliseconds. A
// response body of up to kSpoolThreshold bytes is held in memory, a larger one goes to a file as
// it arrives (the response's body is then that file, at its start): one from the request
// context's spool place, or an unnamed temporary file when the context has none. One
// that declares or delivers more than kMaxAnswerBytes is refused with ErrAnswerTooLarge. A request
// body is read in the chunks libcurl asks for (64 KiB). Errors are UrlError values; an exchange
// that falls silent for silenceLimitMs is a timeout, with the text libcurl gives its own.
// libcurl is loaded and initialised on the first request (curl_loader.h), not on construction.
class CurlHttpDoer : public HttpDoer {
 public:
  explicit CurlHttpDoer(CurlHttpDoerOptions options = {});
  ~CurlHttpDoer() override;

  Result<Response> Do(Request& req) override;

 private:
  struct Transfer;
  struct Caches;
  class Lease;

  Result<Response> Exchange(Transfer& t, const Request& req, const CurlUrl& url,
                            std::string& location);
  void Start();

  const CurlHttpDoerOptions options_;
  // Upper-case HTTP_PROXY, which libcurl does not read itself; empty when not to be used.
  const std::string httpProxy_;
  std::once_flag started_;
  std::unique_ptr<Caches> caches_;
  // Declared after caches_: every easy handle must go before the share handle it uses.
  std::mutex idleMu_;
  std::vector<std::unique_ptr<Transfer>> idle_;
};

}  // namespace pelko
