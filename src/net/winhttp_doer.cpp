#include "net/winhttp_doer.h"

#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "net/answer_body.h"
#include "net/body_bytes.h"
#include "net/proxy_environment.h"
#include "net/redirect_policy.h"
#include "net/request_head.h"
#include "net/url.h"
#include "net/url_error.h"
#include "platform/detached_thread.h"

namespace pelko {

namespace {

constexpr size_t kChunk = 64 * 1024;
// WSAETIMEDOUT: what WinHTTP under wine gives for an exceeded time limit, where Windows gives
// ERROR_WINHTTP_TIMEOUT.
constexpr DWORD kSocketTimeout = 10060;

bool IsTimeoutCode(DWORD code) { return code == ERROR_WINHTTP_TIMEOUT || code == kSocketTimeout; }

using Clock = std::chrono::steady_clock;

// The words the Linux transport gives a transfer that fell silent, so messages read alike on
// every platform: how long the exchange ran and how much of the answer had come.
std::string TimedOutReason(Clock::time_point started, uint64_t received, int64_t declared) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
  std::string reason = "Operation timed out after " + std::to_string(ms) + " milliseconds with " +
                       std::to_string(received);
  if (declared >= 0) reason += " out of " + std::to_string(declared);
  return reason + " bytes received";
}

std::wstring Wide(std::string_view s) {
  if (s.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

// Head lines arrive as bytes that WinHTTP widened one by one; they go back the same way.
std::string Narrow(std::wstring_view s) {
  std::string out;
  out.reserve(s.size());
  for (wchar_t c : s) out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
  return out;
}

// The reason for a WinHTTP failure, in the words the Linux transport uses for the same failures
// where there is one, so messages read alike on every platform.
std::string Reason(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "Could not resolve host";
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return "Couldn't connect to server";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return "Connection reset or closed by the server";
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
      return "SSL peer certificate or SSH remote key was not OK";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return "Weird server reply";
    case ERROR_WINHTTP_OPERATION_CANCELLED:
      return "Operation was aborted";
    default:
      break;
  }
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                               FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           GetModuleHandleW(L"winhttp.dll"), code, 0,
                           reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason = n > 0 ? Narrow(std::wstring_view(text, n)) : "";
  LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason.empty() ? "WinHTTP error " + std::to_string(code) : reason;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// The header lines of a raw head ("status line CR LF, header lines, CR LF").
Headers ParseHead(std::string_view head) {
  Headers header;
  size_t start = head.find("\r\n");
  while (start != std::string_view::npos) {
    start += 2;
    size_t end = head.find("\r\n", start);
    if (end == std::string_view::npos || end == start) break;
    std::string_view line = head.substr(start, end - start);
    if (size_t colon = line.find(':'); colon != std::string_view::npos) {
      header.Add(std::string(Trim(line.substr(0, colon))),
                 std::string(Trim(line.substr(colon + 1))));
    }
    start = end;
  }
  return header;
}

// `location` (absolute, scheme-relative, absolute path or relative path) against `base`.
Result<Url> Resolve(const Url& base, const std::string& location) {
  if (location.find("://") != std::string::npos) return ParseUrl(location);
  if (location.starts_with("//")) return ParseUrl(base.scheme + ":" + location);
  std::string origin = base.scheme + "://" + base.hostPort;
  if (location.starts_with("/")) return ParseUrl(origin + location);
  std::string path = base.target.substr(0, base.target.find('?'));
  return ParseUrl(origin + path.substr(0, path.rfind('/') + 1) + location);
}

// The calls that wait for the service (sending, which under wine also waits for the answer when
// the request has no body, and receiving the head), each made on a thread of its own so that a
// cancellation ends the wait at once: closing the request handle ends a transfer but, under
// wine, not these waits, which go on to the silence limit. A call's thread holds only the
// request handle (WinHTTP keeps the request alive while a call on it runs, even once the handle
// is closed) and its own Call, so the exchange may return while it still waits; it ends by
// itself with the limit.
class Waits {
 public:
  Waits() : canceled_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Waits() { CloseHandle(canceled_); }
  Waits(const Waits&) = delete;
  Waits& operator=(const Waits&) = delete;

  void Cancel() { SetEvent(canceled_); }

  // Runs `call` and returns 0 when it succeeded, its error when it failed, or
  // ERROR_WINHTTP_OPERATION_CANCELLED when Cancel came first. Without a thread (out of
  // resources) the call is made here, to its end.
  DWORD Run(std::function<BOOL()> call) {
    auto mine = std::make_shared<Call>(std::move(call));
    const bool started = StartDetachedThread([theirs = mine] {
      theirs->Make();
      SetEvent(theirs->done);
    });
    if (!started) return mine->Make();
    const HANDLE either[] = {mine->done, canceled_};
    if (WaitForMultipleObjects(2, either, FALSE, INFINITE) != WAIT_OBJECT_0) {
      return ERROR_WINHTTP_OPERATION_CANCELLED;
    }
    return mine->error;
  }

 private:
  struct Call {
    explicit Call(std::function<BOOL()> f)
        : fn(std::move(f)), done(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Call() { CloseHandle(done); }
    DWORD Make() {
      error = fn() ? 0 : GetLastError();
      return error;
    }
    std::function<BOOL()> fn;
    HANDLE done;
    DWORD error = 0;  // written before `done` is set, read after
  };

  HANDLE canceled_;
};

// Owns one WinHTTP handle.
struct Handle {
  HINTERNET h = nullptr;
  explicit Handle(HINTERNET handle) : h(handle) {}
  ~Handle() {
    if (h != nullptr) WinHttpCloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

// The proxy for `url` by pelko's own rules, as WinHTTP's "host:port" (it speaks plain HTTP to
// the proxy, tunnelling https through CONNECT); empty for none.
std::wstring ProxyName(const std::string& url) {
  std::string proxy = ProxyFor(url);
  if (proxy.empty()) return std::wstring();
  if (size_t scheme = proxy.find("://"); scheme != std::string::npos) proxy.erase(0, scheme + 3);
  while (!proxy.empty() && proxy.back() == '/') proxy.pop_back();
  return Wide(proxy);
}

}  // namespace

WinHttpDoer::WinHttpDoer(WinHttpDoerOptions options) : options_(options) {}

WinHttpDoer::~WinHttpDoer() {
  for (auto& [proxy, session] : sessions_) WinHttpCloseHandle(static_cast<HINTERNET>(session));
}

void* WinHttpDoer::Session(const std::wstring& proxy) {
  std::lock_guard<std::mutex> lock(sessionsMu_);
  if (auto found = sessions_.find(proxy); found != sessions_.end()) return found->second;
  // No agent: the User-Agent line is the request's own. No system proxy: the environment's, and
  // the rules already chose it for this request, so it has no bypass list.
  HINTERNET s = proxy.empty() ? WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY,
                                            WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)
                              : WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.c_str(),
                                            WINHTTP_NO_PROXY_BYPASS, 0);
  if (s == nullptr) return nullptr;
  sessions_[proxy] = s;
  return s;
}

Result<Response> WinHttpDoer::Do(Request& req) {
  if (req.ctx.IsCanceled()) return Error::Wrap(ErrCanceled(), UrlErrorPrefix(req.method, req.url));
  auto parsed = ParseUrl(req.url);
  if (!parsed.ok()) return NewUrlError(req.method, req.url, parsed.error().Text());
  std::shared_ptr<const std::string> resendable = ResendableBody(req);

  Url url = std::move(*parsed);
  std::optional<Request> followed;
  const Request* current = &req;
  for (int redirects = 0;; ++redirects) {
    std::string location;
    Result<Response> r = Exchange(*current, url, location);
    if (!r.ok() || location.empty()) return r;
    if (redirects == kMaxRedirects) {
      return NewUrlError(current->method, current->url, "stopped after 10 redirects");
    }
    auto target = Resolve(url, location);
    if (!target.ok()) return NewUrlError(current->method, location, target.error().Text());
    std::optional<Request> next = Redirected(*current, r->statusCode, url, *target, resendable);
    if (!next) return r;  // the body is gone; the caller gets the redirect itself
    followed = std::move(next);
    current = &*followed;
    url = std::move(*target);
  }
}

Result<Response> WinHttpDoer::Exchange(const Request& original, const Url& url,
                                       std::string& location) {
  // A body of unknown length goes with its length: a file's size, or the bytes read first.
  Request req = original;
  if (HasBody(req) && req.contentLength < 0) {
    auto* sized = dynamic_cast<SizedReader*>(req.body.get());
    if (sized != nullptr && sized->Size() >= 0) {
      req.contentLength = sized->Size();
    } else {
      auto bytes = RequestBodyBytes(req);
      if (!bytes.ok()) return NewUrlError(req.method, req.url, bytes.error());
      req.contentLength = static_cast<int64_t>((*bytes)->size());
    }
  }
  const auto started = Clock::now();
  // Large answers go where the request's context says, else to TMPDIR.
  AnswerBody answer(req.ctx.Spool());
  int64_t declared = -1;
  auto fail = [&](DWORD code) {
    if (IsTimeoutCode(code)) {
      return NewUrlError(req.method, req.url, TimedOutReason(started, answer.Total(), declared),
                         true);
    }
    return NewUrlError(req.method, req.url, Reason(code));
  };

  HINTERNET session = static_cast<HINTERNET>(Session(ProxyName(req.url)));
  if (session == nullptr) return fail(GetLastError());
  Handle connection(
      WinHttpConnect(session, Wide(url.host).c_str(), static_cast<INTERNET_PORT>(url.port), 0));
  if (connection.h == nullptr) return fail(GetLastError());
  const DWORD flags = (url.scheme == "https" ? WINHTTP_FLAG_SECURE : 0) |
                      WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
  HINTERNET request =
      WinHttpOpenRequest(connection.h, Wide(req.method).c_str(), Wide(url.target).c_str(), nullptr,
                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
  if (request == nullptr) return fail(GetLastError());

  // The request handle is closed exactly once: by a cancellation, which ends the transfer, or
  // at the end of the exchange.
  std::mutex closeMu;
  bool closed = false;
  std::atomic<bool> canceled{false};
  auto close = [&] {
    std::lock_guard<std::mutex> lock(closeMu);
    if (!closed) WinHttpCloseHandle(request);
    closed = true;
  };
  struct CloseAtEnd {
    decltype(close)& fn;
    ~CloseAtEnd() { fn(); }
  } closer{close};

  // Redirects follow the shared policy, not WinHTTP's (which would send the Authorization line
  // on to another host); no cookie store. Only a request handle takes these.
  DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
  if (!WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features)) {
    return fail(GetLastError());
  }
  const int limit = static_cast<int>(options_.silenceLimitMs);
  WinHttpSetTimeouts(request, limit, limit, limit, limit);
  // Under wine only this option bounds the wait for the response head.
  DWORD headLimit = static_cast<DWORD>(limit);
  WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headLimit, sizeof headLimit);

  // The rendered head's lines but the request line and those WinHTTP writes itself.
  const std::string head = RenderRequestHead(req, url.hostPort, url.target);
  std::string lines;
  for (size_t start = head.find("\r\n") + 2, end;
       (end = head.find("\r\n", start)) != start && end != std::string::npos; start = end + 2) {
    std::string_view line = std::string_view(head).substr(start, end - start);
    if (line.starts_with("Host:") || line.starts_with("Content-Length:")) continue;
    lines.append(line).append("\r\n");
  }
  if (!lines.empty()) {
    std::wstring wide = Wide(lines);
    if (!WinHttpAddRequestHeaders(request, wide.c_str(), static_cast<DWORD>(wide.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
      return fail(GetLastError());
    }
  }

  Waits waits;
  CancelCallbackScope onCancel(req.ctx, [&] {
    canceled = true;
    close();
    waits.Cancel();
  });
  auto stopped = [&](DWORD code) -> Error {
    if (canceled) return Error::Wrap(ErrCanceled(), UrlErrorPrefix(req.method, req.url));
    return fail(code);
  };

  const DWORD total = HasBody(req) ? static_cast<DWORD>(req.contentLength) : 0;
  if (HasBody(req) && req.contentLength > 0xFFFFFFFFll) {
    return NewUrlError(req.method, req.url, "a request body of 4 GiB or more cannot be sent");
  }
  if (DWORD error = waits.Run([request, total] {
        return WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                  WINHTTP_NO_REQUEST_DATA, 0, total, 0);
      })) {
    return stopped(error);
  }
  if (HasBody(req)) {
    std::string chunk(kChunk, '\0');
    for (uint64_t sent = 0; sent < static_cast<uint64_t>(req.contentLength);) {
      auto n = req.body->Read(chunk.data(), chunk.size());
      if (!n.ok()) return NewUrlError(req.method, req.url, n.error());
      if (*n == 0) {
        return NewUrlError(req.method, req.url, "the request body ended before its length");
      }
      DWORD written = 0;
      if (!WinHttpWriteData(request, chunk.data(), static_cast<DWORD>(*n), &written)) {
        return stopped(GetLastError());
      }
      sent += *n;
    }
  }
  if (DWORD error = waits.Run([request] { return WinHttpReceiveResponse(request, nullptr); })) {
    return stopped(error);
  }

  DWORD status = 0;
  DWORD size = sizeof status;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                      WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
  size = 0;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                      nullptr, &size, WINHTTP_NO_HEADER_INDEX);
  std::wstring raw(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                           raw.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
    return stopped(GetLastError());
  }
  raw.resize(size / sizeof(wchar_t));

  Response resp;
  resp.statusCode = static_cast<int>(status);
  resp.head = Narrow(raw);
  resp.header = ParseHead(resp.head);

  if (auto length = resp.header.Get("Content-Length")) {
    try {
      declared = std::stoll(*length);
    } catch (const std::exception&) {
      declared = -1;
    }
    if (Error err = answer.Expect(declared)) return NewUrlError(req.method, req.url, err);
  }
  std::string chunk(kChunk, '\0');
  for (;;) {
    DWORD got = 0;
    if (!WinHttpReadData(request, chunk.data(), static_cast<DWORD>(chunk.size()), &got)) {
      return stopped(GetLastError());
    }
    if (got == 0) break;
    if (Error err = answer.Append(std::string_view(chunk.data(), got))) {
      return NewUrlError(req.method, req.url, err);
    }
  }
  if (canceled) return Error::Wrap(ErrCanceled(), UrlErrorPrefix(req.method, req.url));
  if (IsRedirect(resp.statusCode)) {
    if (auto to = resp.header.Get("Location")) location = *to;
  }
  auto body = answer.Take();
  if (!body.ok()) return NewUrlError(req.method, req.url, body.error());
  resp.body = std::move(*body);
  return resp;
}

std::shared_ptr<HttpDoer> DefaultHttpClient() {
  static auto* const client = new std::shared_ptr<HttpDoer>(std::make_shared<WinHttpDoer>());
  return *client;
}

std::shared_ptr<HttpDoer> NewPlatformHttpClient(long silenceLimitMs) {
  return std::make_shared<WinHttpDoer>(WinHttpDoerOptions{silenceLimitMs});
}

}  // namespace pelko
