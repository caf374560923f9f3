#include "net/curl_http_doer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <optional>

#include "net/answer_body.h"
#include "net/curl_handles.h"
#include "net/curl_url.h"
#include "net/proxy_environment.h"
#include "net/redirect_policy.h"
#include "net/request_head.h"
#include "net/url_error.h"
#include "platform/socket_queue.h"

namespace pelko {

namespace {

// How often a transfer without callbacks looks at its sockets' send queues for bytes still moving
// (at most; a quarter of the silence limit when that is shorter).
constexpr long kQueueLookMs = 500;

using Clock = std::chrono::steady_clock;

// Callback state of one exchange.
struct Hop {
  CURL* easy = nullptr;
  Reader* body = nullptr;
  Error readErr;
  std::string head;
  Headers header;
  // Large bodies go to the request context's spool place, or to TMPDIR when it has none.
  AnswerBody answer;
  bool started = false;
  // Why OnWrite stopped the transfer.
  Error writeErr;
  // When a byte last moved either way: a body chunk read for sending, or a received one.
  Clock::time_point lastMove = Clock::now();
};

size_t OnRead(char* buf, size_t size, size_t n, void* p) {
  auto* hop = static_cast<Hop*>(p);
  if (hop->body == nullptr) return 0;
  auto r = hop->body->Read(buf, size * n);
  if (!r.ok()) {
    hop->readErr = r.error();
    return CURL_READFUNC_ABORT;
  }
  // libcurl asks for more only once what it read before has gone out.
  if (*r > 0) hop->lastMove = Clock::now();
  return *r;
}

size_t OnWrite(char* data, size_t size, size_t n, void* p) {
  auto* hop = static_cast<Hop*>(p);
  const size_t k = size * n;
  hop->lastMove = Clock::now();
  if (!hop->started) {
    hop->started = true;
    curl_off_t length = -1;
    if (curl_easy_getinfo(hop->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) {
      hop->writeErr = hop->answer.Expect(length);
      if (hop->writeErr) return CURL_WRITEFUNC_ERROR;
    }
  }
  hop->writeErr = hop->answer.Append(std::string_view(data, k));
  return hop->writeErr ? CURL_WRITEFUNC_ERROR : k;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Called once per received head line. A status line starts a new head: interim (1xx) heads are
// dropped, so `head` ends up holding the final response's head exactly as received.
size_t OnHeader(char* data, size_t size, size_t n, void* p) {
  auto* hop = static_cast<Hop*>(p);
  hop->lastMove = Clock::now();
  std::string_view line(data, size * n);
  if (line.starts_with("HTTP/")) {
    hop->head.clear();
    hop->header = Headers();
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
    hop->header.Add(std::string(Trim(line.substr(0, colon))),
                    std::string(Trim(line.substr(colon + 1))));
  }
  hop->head.append(line);
  return size * n;
}

// The rendered header lines as libcurl custom headers, plus empty "Accept:" and "Expect:" entries
// that stop libcurl from adding its own, so the wire carries exactly the rendered head.
CurlSlist HeaderList(std::string_view head, const Request& req) {
  curl_slist* list = nullptr;
  size_t start = head.find("\r\n") + 2;  // after the request line
  for (size_t end; (end = head.find("\r\n", start)) != start && end != std::string_view::npos;
       start = end + 2) {
    list = curl_slist_append(list, std::string(head.substr(start, end - start)).c_str());
  }
  if (!req.header.Has("Accept")) list = curl_slist_append(list, "Accept:");
  if (!req.header.Has("Expect")) list = curl_slist_append(list, "Expect:");
  return CurlSlist(list);
}

// Called for every socket libcurl opens: watched from now on.
int OnSocket(void* p, curl_socket_t socket, curlsocktype purpose) {
  auto* sockets = static_cast<std::vector<WatchedSocket>*>(p);
  if (purpose == CURLSOCKTYPE_IPCXN) sockets->emplace_back(SocketHandle::FromNative(socket));
  return CURL_SOCKOPT_OK;
}

// Called for every socket libcurl closes: forgotten before its number can be reused by a file
// another thread opens, which must never be looked at as if it were the socket.
int OnCloseSocket(void* p, curl_socket_t socket) {
  auto* sockets = static_cast<std::vector<WatchedSocket>*>(p);
  const SocketHandle closed = SocketHandle::FromNative(socket);
  std::erase_if(*sockets, [closed](const WatchedSocket& s) { return s.Socket() == closed; });
  return CloseSocket(closed);
}

// All that the live ones of `sockets` still have to send; -1 when none can tell.
int64_t UnsentBytes(const std::vector<WatchedSocket>& sockets) {
  int64_t total = -1;
  for (const WatchedSocket& s : sockets) {
    if (int64_t n = s.UnsentBytes(); n >= 0) total = std::max<int64_t>(total, 0) + n;
  }
  return total;
}

// libcurl's own words for a transfer that ran out of time, so the message reads the same whether
// libcurl or the silence check ended it.
std::string TimedOutReason(const Hop& hop, Clock::time_point started) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
  curl_off_t length = -1;
  if (curl_easy_getinfo(hop.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) {
    length = -1;
  }
  std::string reason = "Operation timed out after " + std::to_string(ms) + " milliseconds with " +
                       std::to_string(hop.answer.Total());
  if (length >= 0) reason += " out of " + std::to_string(length);
  return reason + " bytes received";
}

}  // namespace

struct CurlHttpDoer::Caches {
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  CurlShare share;
};

struct CurlHttpDoer::Transfer {
  // The sockets of this transfer's open connections (connections are never shared between
  // transfers, so only the thread holding the transfer opens and closes them); their send queues
  // show an upload's tail moving. Declared first: closing the connections with the
  // handles below may still reach it.
  std::vector<WatchedSocket> sockets;
  CurlEasy easy;
  CurlMulti multi;
  char errbuf[CURL_ERROR_SIZE] = "";
};

// Borrows an idle transfer for one call and gives it back afterwards, with its open connections.
class CurlHttpDoer::Lease {
 public:
  explicit Lease(CurlHttpDoer& c) : client_(c) {
    {
      std::lock_guard<std::mutex> lock(c.idleMu_);
      if (!c.idle_.empty()) {
        t_ = std::move(c.idle_.back());
        c.idle_.pop_back();
        return;
      }
    }
    t_ = std::make_unique<Transfer>();
    t_->easy.reset(curl_easy_init());
    t_->multi.reset(curl_multi_init());
  }
  ~Lease() {
    if (!ok()) return;
    std::lock_guard<std::mutex> lock(client_.idleMu_);
    client_.idle_.push_back(std::move(t_));
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

  bool ok() const { return t_ && t_->easy && t_->multi; }
  Transfer& operator*() { return *t_; }

 private:
  CurlHttpDoer& client_;
  std::unique_ptr<Transfer> t_;
};

CurlHttpDoer::CurlHttpDoer(CurlHttpDoerOptions options)
    : options_(std::move(options)), httpProxy_(UpperCaseHttpProxy()) {}

CurlHttpDoer::~CurlHttpDoer() = default;

void CurlHttpDoer::Start() {
  // curl_global_init has run by now: the request's URL was parsed through the loader.
  std::call_once(started_, [this] {
    caches_ = std::make_unique<Caches>();
    caches_->share.reset(curl_share_init());
    CURLSH* sh = caches_->share.get();
    curl_share_setopt(sh, CURLSHOPT_USERDATA, caches_.get());
    curl_share_setopt(
        sh, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data d, curl_lock_access, void* p) {
          static_cast<Caches*>(p)->locks[d].lock();
        });
    curl_share_setopt(
        sh, CURLSHOPT_UNLOCKFUNC,
        +[](CURL*, curl_lock_data d, void* p) { static_cast<Caches*>(p)->locks[d].unlock(); });
    // Connections are not put in the share: libcurl does not support one connection cache used
    // by concurrent threads. Each pooled transfer keeps its own and is reused by any thread.
    curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  });
}

Result<Response> CurlHttpDoer::Do(Request& req) {
  if (req.ctx.IsCanceled()) return Error::Wrap(ErrCanceled(), UrlErrorPrefix(req.method, req.url));
  auto parsed = CurlUrl::Parse(req.url);
  if (!parsed.ok()) return NewUrlError(req.method, req.url, parsed.error().Text());
  Start();
  Lease lease(*this);
  if (!lease.ok()) return NewUrlError(req.method, req.url, "cannot create a libcurl handle");

  // A 307 or 308 sends the body again, which only works for bytes held in memory.
  std::shared_ptr<const std::string> resendable = ResendableBody(req);

  CurlUrl url = std::move(*parsed);
  std::optional<Request> followed;
  const Request* current = &req;
  for (int redirects = 0;; ++redirects) {
    std::string location;
    Result<Response> r = Exchange(*lease, *current, url, location);
    if (!r.ok() || location.empty()) return r;
    if (redirects == kMaxRedirects) {
      return NewUrlError(current->method, current->url, "stopped after 10 redirects");
    }
    auto target = CurlUrl::Parse(location);
    if (!target.ok()) return NewUrlError(current->method, location, target.error().Text());

    std::optional<Request> next =
        Redirected(*current, r->statusCode, url.ToUrl(), target->ToUrl(), resendable);
    if (!next) return r;  // the body is gone; the caller gets the redirect itself
    followed = std::move(next);
    current = &*followed;
    url = std::move(*target);
  }
}

Result<Response> CurlHttpDoer::Exchange(Transfer& t, const Request& req, const CurlUrl& url,
                                        std::string& location) {
  const std::string head = RenderRequestHead(req, url.HostPort(), url.Target());
  CurlSlist headers = HeaderList(head, req);
  Hop hop;
  CURL* e = t.easy.get();
  hop.easy = e;
  hop.answer = AnswerBody(req.ctx.Spool());
  CURLM* multi = t.multi.get();
  curl_easy_reset(e);
  t.errbuf[0] = '\0';
  curl_easy_setopt(e, CURLOPT_SHARE, caches_->share.get());
  curl_easy_setopt(e, CURLOPT_CURLU, url.get());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // Abandoning a transfer must not wait for a name lookup still running.
  curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  if (!options_.caBundle.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, options_.caBundle.c_str());
  if (!httpProxy_.empty() && url.Part(CURLUPART_SCHEME) == "http") {
    curl_easy_setopt(e, CURLOPT_PROXY, httpProxy_.c_str());
  }
  // No limit on the whole exchange: only connecting is bounded here, and silence below.
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, options_.silenceLimitMs);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errbuf);
  curl_easy_setopt(e, CURLOPT_SOCKOPTDATA, &t.sockets);
  curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, OnSocket);
  curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, &t.sockets);
  curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, OnCloseSocket);
  curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &hop);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnWrite);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &hop);
  if (HasLengthLine(req)) {
    // An upload with a custom method: libcurl sends the method given and adds no Content-Type.
    hop.body = HasBody(req) ? req.body.get() : nullptr;
    curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE,
                     static_cast<curl_off_t>(HasBody(req) ? req.contentLength : 0));
    curl_easy_setopt(e, CURLOPT_READFUNCTION, OnRead);
    curl_easy_setopt(e, CURLOPT_READDATA, &hop);
  }

  std::atomic<bool> canceled{false};
  bool silent = false;
  int64_t unsent = -1;  // the socket's send queue when last looked at
  const auto started = Clock::now();
  const auto silenceLimit = std::chrono::milliseconds(options_.silenceLimitMs);
  const auto lookEvery =
      std::chrono::milliseconds(std::clamp(options_.silenceLimitMs / 4, 1L, kQueueLookMs));
  int running = 1;
  CURLMcode mc = curl_multi_add_handle(multi, e);
  {
    CancelCallbackScope onCancel(req.ctx, [&canceled, multi] {
      canceled = true;
      curl_multi_wakeup(multi);
    });
    while (mc == CURLM_OK && !canceled) {
      mc = curl_multi_perform(multi, &running);
      if (mc != CURLM_OK || running == 0 || canceled) break;
      const auto now = Clock::now();
      if (now - hop.lastMove >= lookEvery) {
        // The last bytes of an upload leave the kernel's send buffer at the link's pace, long
        // after libcurl has handed them over: that is movement too.
        const int64_t queued = UnsentBytes(t.sockets);
        if (queued >= 0 && unsent >= 0 && queued < unsent) hop.lastMove = now;
        unsent = queued;
      } else {
        unsent = -1;
      }
      auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(silenceLimit -
                                                                         (now - hop.lastMove));
      if (quiet.count() <= 0) {
        silent = true;
        break;
      }
      mc = curl_multi_poll(multi, nullptr, 0,
                           static_cast<int>(std::min(quiet.count(), lookEvery.count())), nullptr);
    }
  }
  std::optional<CURLcode> rc;
  int queued = 0;
  while (CURLMsg* m = curl_multi_info_read(multi, &queued)) {
    if (m->msg == CURLMSG_DONE) rc = m->data.result;
  }
  curl_multi_remove_handle(multi, e);

  if (!rc && canceled) return Error::Wrap(ErrCanceled(), UrlErrorPrefix(req.method, req.url));
  if (!rc && silent) return NewUrlError(req.method, req.url, TimedOutReason(hop, started), true);
  if (!rc) return NewUrlError(req.method, req.url, curl_multi_strerror(mc));
  if (*rc != CURLE_OK) {
    if (hop.readErr) return NewUrlError(req.method, req.url, hop.readErr);
    if (hop.writeErr) return NewUrlError(req.method, req.url, hop.writeErr);
    std::string reason = t.errbuf[0] != '\0' ? t.errbuf : curl_easy_strerror(*rc);
    return NewUrlError(req.method, req.url, reason, *rc == CURLE_OPERATION_TIMEDOUT);
  }

  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  char* redirect = nullptr;
  if (IsRedirect(status) && curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK &&
      redirect != nullptr) {
    location = redirect;
  }
  Response resp;
  resp.statusCode = static_cast<int>(status);
  resp.head = std::move(hop.head);
  resp.header = std::move(hop.header);
  auto body = hop.answer.Take();
  if (!body.ok()) return NewUrlError(req.method, req.url, body.error());
  resp.body = std::move(*body);
  return resp;
}

std::shared_ptr<HttpDoer> DefaultHttpClient() {
  static auto* const client = new std::shared_ptr<HttpDoer>(std::make_shared<CurlHttpDoer>());
  return *client;
}

std::shared_ptr<HttpDoer> NewPlatformHttpClient(long silenceLimitMs) {
  CurlHttpDoerOptions options;
  options.silenceLimitMs = silenceLimitMs;
  return std::make_shared<CurlHttpDoer>(std::move(options));
}

}  // namespace pelko
