/*
 * Drives the libcurl-backed client against servers on the loopback interface and checks what
 * reaches the wire, what comes back and how an exchange ends. A raw socket, stepped by hand,
 * serves where exact bytes, silence or odd lengths matter; an httplib server serves for redirects,
 * TLS and connection counts. Do blocks until the exchange is over, so a test that plays the raw
 * peer while a request runs puts one side in a second thread, and joins it before reading what
 * that thread wrote or leaving through an ASSERT. Time limits are tested in real time, with short
 * limits and generous upper bounds. The proxy tests change the environment of the whole process
 * and put it back on leaving their scope.
 */
#include "net/curl_http_doer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

#include "net/request_head.h"
#include "net/url_error.h"
#include "platform/file_stream.h"
#include "platform/socket_queue.h"
#include "platform/spool_file.h"
#include "platform/test_system.h"
#include "testing/local_server.h"

namespace pelko {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A listening socket on a free loopback port. The kernel completes handshakes even when nobody
// accepts, so a client can send its request to a server that never answers.
class RawListener {
 public:
  // A constructor cannot use ASSERT, which returns a value-less result from the function, so a
  // failure is only recorded here; the handle then stays unset and the port 0.
  RawListener() {
    auto socket = OpenLoopbackSocket(16);
    EXPECT_TRUE(socket.ok()) << socket.error().Text();
    if (socket.ok()) std::tie(socket_, port_) = *socket;
  }
  // Closes the connections that were read from but not answered. Answered ones have left conns_ in
  // Reply, so none is closed twice.
  ~RawListener() {
    for (SocketHandle c : conns_) CloseSocket(c);
    if (socket_.valid()) CloseSocket(socket_);
  }
  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  // Accepts one connection and reads one request from it: the head, then the body by its
  // Content-Length or up to the last chunk. The connection stays open.
  std::string AcceptAndRead() {
    // With true the call waits for a client. The handle goes into conns_ at once, so that Reply
    // finds it at the back and the destructor closes it if no reply follows.
    SocketHandle c = AcceptConnection(socket_, true);
    conns_.push_back(c);
    // The false leaves the socket open when this stream goes out of scope; Reply still has to
    // write to it.
    FileStream connection(SocketAsFile(c), "connection", false);
    std::string got;
    char buf[4096];
    // Tells whether the bytes so far hold a whole request. It is asked again after each read,
    // because TCP may deliver the head and body in any split.
    auto complete = [&] {
      size_t end = got.find("\r\n\r\n");
      if (end == std::string::npos) return false;
      // A missing header gives npos, which is not below end, so the same comparison covers both
      // "absent" and "found only in the body". A chunked body is over at its zero-size chunk, as
      // in "5\r\nhello\r\n0\r\n\r\n".
      if (got.find("Transfer-Encoding: chunked") < end) return got.ends_with("0\r\n\r\n");
      size_t cl = got.find("Content-Length: ");
      // 16 is the length of "Content-Length: ", and stoul stops at the carriage return after the
      // digits. With "Content-Length: 7" the request is complete at end + 4 + 7 bytes, the 4 being
      // the blank line's "\r\n\r\n"; without the header it is complete right after the head.
      size_t length = cl < end ? std::stoul(got.substr(cl + 16)) : 0;
      return got.size() >= end + 4 + length;
    };
    while (!complete()) {
      auto n = connection.Read(buf, sizeof buf);
      // A failed read or the end of the stream stops the loop, and the caller gets the part that
      // did arrive, which then shows up in its comparison.
      if (!n.ok() || *n == 0) break;
      got.append(buf, *n);
    }
    return got;
  }
  // Answers on the last accepted connection and closes it, so every request needs its own.
  void Reply(const std::string& bytes) {
    // Needs an earlier AcceptAndRead, since back() on an empty vector is undefined. This stream,
    // unlike the one in AcceptAndRead, closes the socket at its end, which is why the handle is
    // dropped from conns_ below.
    FileStream connection(SocketAsFile(conns_.back()), "connection");
    auto written = connection.Write(bytes);
    EXPECT_TRUE(written.ok()) << written.error().Text();
    conns_.pop_back();
  }
  // True when a connection is waiting to be accepted.
  bool HasPendingConnection() {
    // With false the call does not wait: an invalid handle means that nobody has connected. A
    // connection found this way is taken off the queue and kept for the destructor to close.
    SocketHandle c = AcceptConnection(socket_, false);
    if (!c.valid()) return false;
    conns_.push_back(c);
    return true;
  }

 private:
  SocketHandle socket_;
  int port_ = 0;
  std::vector<SocketHandle> conns_;
};

// A body of unknown length, as an open file would be.
class StreamBody : public ReadCloser {
 public:
  explicit StreamBody(std::string bytes) : bytes_(std::move(bytes)) {}
  // Hands out at most n bytes and moves the offset on. Once all is read k is 0, and that zero is
  // what tells the reader the body has ended.
  Result<size_t> Read(char* buf, size_t n) override {
    size_t k = std::min(n, bytes_.size() - offset_);
    std::copy_n(bytes_.data() + offset_, k, buf);
    offset_ += k;
    return k;
  }
  Error Close() override { return Error(); }

 private:
  std::string bytes_;
  size_t offset_ = 0;
};

// Leaves the context, headers, body and length at their defaults; a test sets just what it is
// about.
Request NewRequest(const std::string& method, const std::string& url) {
  Request r;
  r.method = method;
  r.url = url;
  return r;
}

// Reads the body to its end, so it gives the text once per response. A read error becomes a text
// that no test expects, and the comparison fails with something visible instead of using an absent
// value.
std::string BodyText(const Response& r) {
  auto all = ReadAll(*r.body);
  return all.ok() ? *all : "<unreadable>";
}

// Says "Connection: close" because Reply closes the socket after writing; the client then has no
// reason to keep the connection for its next request.
constexpr const char* kOk =
    "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Reply: yes\r\nConnection: close\r\n\r\nok";

TEST(CurlHttpDoer, SendsExactlyTheRenderedHead) {
  struct Case {
    const char* name;
    const char* method;
    const char* path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::shared_ptr<ReadCloser> body;
    int64_t contentLength;
    const char* lengthLine;  // expected in the head, or null for none
    const char* bodyOnWire;
  };
  std::vector<Case> cases = {
      {"get with query",
       "GET",
       "/documents?limit=5&q=a%20b",
       {{"Accept", "application/json"}, {"Authorization", "Bearer abc"}, {"User-Agent", "ua/1"}},
       nullptr,
       0,
       nullptr,
       ""},
      {"post json",
       "POST",
       "/documents/7/redact",
       {{"Content-Type", "application/json"}, {"User-Agent", "ua/1"}},
       std::make_shared<BytesReader>("{\"a\":1}"),
       7,
       "Content-Length: 7",
       "{\"a\":1}"},
      {"post without body",
       "POST",
       "/documents/7/extract/x",
       {},
       nullptr,
       0,
       "Content-Length: 0",
       ""},
      {"put of unknown length",
       "PUT",
       "/documents/7/reads",
       {{"Content-Type", "text/plain"}},
       std::make_shared<StreamBody>("hello"),
       -1,
       "Transfer-Encoding: chunked",
       "5\r\nhello\r\n0\r\n\r\n"},
      {"delete", "DELETE", "/documents/%2E%2E/caf%C3%A9", {}, nullptr, 0, nullptr, ""},
      {"value with a line break",
       "GET",
       "/x",
       {{"X-Note", "a\r\nX-Evil: 1"}},
       nullptr,
       0,
       nullptr,
       ""},
  };
  // One client and one listener serve every case, so a transfer taken from the pool must not carry
  // the method, headers or body of the case before it into the next head.
  RawListener server;
  // The options are given by position: an empty CA file, which leaves the system's roots, and a
  // silence limit in milliseconds.
  CurlHttpDoer client({"", 5000});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Request req = NewRequest(c.method, server.url(c.path));
    for (auto& [k, v] : c.headers) req.header.Add(k, v);
    req.body = c.body;
    req.contentLength = c.contentLength;
    // Rendered before Do, which takes the request by non-const reference; the expectation thus
    // comes from the request as the caller built it.
    auto rendered = RenderRequestHead(req);
    ASSERT_TRUE(rendered.ok());

    std::string received;
    std::thread serve([&] {
      received = server.AcceptAndRead();
      server.Reply(kOk);
    });
    auto r = client.Do(req);
    // The join comes before the ASSERT because destroying a joinable thread ends the process, and
    // it also makes reading received free of a race.
    serve.join();
    ASSERT_TRUE(r.ok()) << r.error().Text();

    // Comparing the whole request catches any header that libcurl might add by itself, not only
    // those the other checks name. For the chunked case the expected body includes the chunk
    // framing.
    EXPECT_EQ(received, *rendered + c.bodyOnWire);
    EXPECT_TRUE(rendered->starts_with(std::string(c.method) + " " + c.path + " HTTP/1.1\r\n"));
    EXPECT_NE(rendered->find("\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"),
              std::string::npos);
    // A post without a body still announces length 0, whereas a get or delete has no length line.
    // The chunked put checks its Transfer-Encoding line here instead.
    if (c.lengthLine != nullptr) {
      EXPECT_NE(rendered->find(std::string("\r\n") + c.lengthLine + "\r\n"), std::string::npos);
    } else {
      EXPECT_EQ(rendered->find("Content-Length"), std::string::npos);
    }
    // The value "a\r\nX-Evil: 1" must not start a header line of its own, or a value could add
    // headers to the request.
    EXPECT_EQ(rendered->find("\r\nX-Evil"), std::string::npos);
    EXPECT_EQ(rendered->find("Expect"), std::string::npos);
    EXPECT_EQ(r->statusCode, 200);
    // The response head is kept as received, including the blank line that ends it, while the
    // lookup below ignores the case of the name.
    EXPECT_EQ(r->head,
              "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Reply: yes\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(r->header.Get("x-reply"), "yes");
    EXPECT_EQ(BodyText(*r), "ok");
  }
}

// The headers are added out of order on purpose: Accept must come before Content-Type although it
// was added later. The Host line follows the URL and not the "elsewhere.example" header, and
// X-Empty, having no value, is left out altogether.
TEST(RenderRequestHead, OrdersHostUserAgentLengthThenSortedHeaders) {
  Request req = NewRequest("POST", "https://api.pelko.example/oauth/token");
  req.header.Add("Content-Type", "application/x-www-form-urlencoded");
  req.header.Add("Accept", "*/*");
  req.header.Add("User-Agent", "pelko-cli/1");
  req.header.Add("Host", "elsewhere.example");
  req.header.Add("X-Empty", "");
  req.body = std::make_shared<BytesReader>("a=b");
  req.contentLength = 3;
  auto head = RenderRequestHead(req);
  ASSERT_TRUE(head.ok());
  EXPECT_EQ(*head,
            "POST /oauth/token HTTP/1.1\r\n"
            "Host: api.pelko.example\r\n"
            "User-Agent: pelko-cli/1\r\n"
            "Content-Length: 3\r\n"
            "Accept: */*\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n"
            "\r\n");
  // A URL that cannot be parsed gives an error instead of a head.
  EXPECT_FALSE(RenderRequestHead(NewRequest("GET", "not a url")).ok());
}

TEST(CurlHttpDoer, ReusesConnectionsAcrossThreads) {
  LocalServer server([](httplib::Server& s) {
    s.Get("/ping", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("pong", "text/plain");
    });
  });
  CurlHttpDoer client({"", 5000});
  constexpr int kThreads = 8;
  constexpr int kEach = 25;
  std::vector<std::thread> threads;
  // Counted rather than asserted in the threads: an ASSERT would leave only the lambda it stands
  // in. The body is read inside the loop as well, so a mixed-up answer counts as a failure too.
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        Request req = NewRequest("GET", server.url() + "/ping");
        auto r = client.Do(req);
        if (!r.ok() || BodyText(*r) != "pong") ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  // 8 threads make 200 requests, but at most 8 are under way at once, so a pool that hands back
  // open connections never needs a ninth.
  EXPECT_LE(server.Connections(), kThreads);

  // Later requests from a new thread still find an open connection.
  int before = server.Connections();
  // A fresh thread has no connection of its own, so an unchanged count shows that the pool belongs
  // to the client and not to a thread.
  std::thread([&] {
    Request req = NewRequest("GET", server.url() + "/ping");
    EXPECT_TRUE(client.Do(req).ok());
  }).join();
  EXPECT_EQ(server.Connections(), before);
}

// The kernel completes the handshake, so connecting succeeds and it is the wait for an answer that
// runs into the 300 ms limit.
TEST(CurlHttpDoer, TimeLimitEndsTheExchangeWithATimeoutError) {
  RawListener silent;
  CurlHttpDoer client({"", 300});
  Request req = NewRequest("GET", silent.url("/slow"));
  auto start = steady_clock::now();
  auto r = client.Do(req);
  auto took = steady_clock::now() - start;
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(IsTimeout(r.error())) << r.error().Text();
  EXPECT_TRUE(r.error().Text().starts_with("Get \"" + silent.url("/slow") + "\": "))
      << r.error().Text();
  // The lower bound gives 10 ms of slack for clock rounding; the upper one leaves room for a busy
  // machine while still showing that the limit, and not some longer default, ended the exchange.
  EXPECT_GE(took, milliseconds(290));
  EXPECT_LT(took, milliseconds(2000));
}

// A body of unknown length that a slow source yields in pieces, `pause` apart, as a file read
// over a slow link would arrive.
class SlowBody : public ReadCloser {
 public:
  SlowBody(int pieces, size_t pieceSize, milliseconds pause)
      : left_(pieces), piece_(pieceSize, 'u'), pause_(pause) {}
  // Pauses before each piece and returns 0 without a pause once none is left. A piece larger than
  // n is cut and its rest is lost, so the total is pieces times piece size only while the reader
  // offers at least pieceSize bytes; the 1000-byte pieces used below fit the 64 KiB chunks that
  // libcurl asks for.
  Result<size_t> Read(char* buf, size_t n) override {
    if (left_ == 0) return size_t{0};
    // Real time: the silence limit under test is libcurl's own clock, which nothing injects.
    std::this_thread::sleep_for(pause_);
    --left_;
    size_t k = std::min(n, piece_.size());
    std::copy_n(piece_.data(), k, buf);
    return k;
  }
  Error Close() override { return Error(); }

 private:
  int left_;
  std::string piece_;
  milliseconds pause_;
};

// The limit is on silence: transfers that keep moving go on for several times the limit, either
// way; an answer that stops part way fails at the limit with libcurl's own words for it.
TEST(CurlHttpDoer, TimeLimitIsOnSilenceNotOnLength) {
  // Declared before the server so that it is destroyed after it: the stall handler waits on it by
  // reference.
  std::latch stalledAnswerDone(1);
  LocalServer server([&](httplib::Server& s) {
    s.Post("/upload", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::to_string(req.body.size()), "text/plain");
    });
    s.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
      // The provider is called again until 20 bytes are written. One byte per call after 60 ms
      // makes 20 * 60 = 1200 ms in all, with no gap near the 300 ms limit.
      res.set_content_provider(20, "text/plain", [](size_t, size_t, httplib::DataSink& sink) {
        // The peer trickles in real time, against libcurl's own clock.
        std::this_thread::sleep_for(milliseconds(60));
        return sink.write("t", 1);
      });
    });
    s.Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(1000, "text/plain",
                               [&](size_t offset, size_t, httplib::DataSink& sink) {
                                 // The first call sends 10 of the 1000 declared bytes. The next
                                 // has offset 10 and blocks until the test lets go, so the
                                 // connection stays open but silent; returning false then gives up
                                 // the answer.
                                 if (offset == 0) return sink.write("0123456789", 10);
                                 stalledAnswerDone.wait();
                                 return false;
                               });
    });
  });
  CurlHttpDoer client({"", 300});

  Request upload = NewRequest("POST", server.url() + "/upload");
  // 20 pieces 60 ms apart take at least 1200 ms, four times the limit, though each pause is only a
  // fifth of it. A limit on the total length would fail this upload.
  upload.body = std::make_shared<SlowBody>(20, 1000, milliseconds(60));
  upload.contentLength = -1;
  auto start = steady_clock::now();
  auto sent = client.Do(upload);
  ASSERT_TRUE(sent.ok()) << sent.error().Text();
  EXPECT_EQ(BodyText(*sent), "20000");
  EXPECT_GE(steady_clock::now() - start, milliseconds(1200)) << "four times the limit";

  Request trickle = NewRequest("GET", server.url() + "/trickle");
  start = steady_clock::now();
  auto trickled = client.Do(trickle);
  ASSERT_TRUE(trickled.ok()) << trickled.error().Text();
  EXPECT_EQ(BodyText(*trickled), std::string(20, 't'));
  EXPECT_GE(steady_clock::now() - start, milliseconds(1200)) << "four times the limit";

  Request stall = NewRequest("GET", server.url() + "/stall");
  start = steady_clock::now();
  auto stalled = client.Do(stall);
  auto took = steady_clock::now() - start;
  // Released before the first ASSERT that could leave the test, since the handler would otherwise
  // stay blocked while the server is being torn down.
  stalledAnswerDone.count_down();
  ASSERT_FALSE(stalled.ok());
  EXPECT_TRUE(IsTimeout(stalled.error())) << stalled.error().Text();
  // The number of milliseconds in the middle of the message varies from run to run, so the text is
  // checked in two halves around it.
  const std::string prefix = "Get \"" + server.url() + "/stall\": Operation timed out after ";
  const std::string text = stalled.error().Text();
  EXPECT_TRUE(text.starts_with(prefix)) << text;
  EXPECT_TRUE(text.ends_with(" milliseconds with 10 out of 1000 bytes received")) << text;
  EXPECT_GE(took, milliseconds(290));
  EXPECT_LT(took, milliseconds(2000));
}

// The last part of an upload leaves the kernel's send buffer at the link's pace, long after
// libcurl has handed it over: a peer taking it slowly for several times the limit is not silence.
TEST(CurlHttpDoer, AnUploadDrainingSlowlyFromTheSocketIsNotSilence) {
  auto listening = OpenLoopbackSocket(4);
  ASSERT_TRUE(listening.ok()) << listening.error().Text();
  auto [listener, port] = *listening;
  // A small receive buffer makes the peer's side fill quickly, and the rest of the megabyte waits
  // in the sender's kernel queue. That waiting is the state under test, so the buffer is limited
  // before the client connects.
  LimitReceiveBuffer(listener, 16 << 10);
  const std::string body(1 << 20, 'u');
  std::atomic<size_t> taken{0};
  // The handle is copied in under its own name because listener is a structured binding, which a
  // lambda could not capture directly before C++20.
  std::thread peer([&, listener = listener] {
    SocketHandle c = AcceptConnection(listener, true);
    FileStream connection(SocketAsFile(c), "connection");
    std::string got;
    char buf[8192];
    // 8 KiB every 20 ms: the megabyte takes about 2.5 s, while the buffers take it at once.
    while (got.find("\r\n\r\n") == std::string::npos ||
           got.size() < got.find("\r\n\r\n") + 4 + body.size()) {
      // A slow reader in real time, as the kernel's send queue drains against libcurl's clock.
      std::this_thread::sleep_for(milliseconds(20));
      auto n = connection.Read(buf, sizeof buf);
      if (!n.ok() || *n == 0) break;
      got.append(buf, *n);
      // Kept for the failure message below: it shows how far the upload had come when the client
      // gave up.
      taken = got.size();
    }
    (void)connection.Write(kOk);
  });
  CurlHttpDoer client({"", 300});
  Request req = NewRequest("POST", "http://127.0.0.1:" + std::to_string(port) + "/documents");
  req.body = std::make_shared<BytesReader>(body);
  req.contentLength = static_cast<int64_t>(body.size());
  auto start = steady_clock::now();
  auto r = client.Do(req);
  auto took = steady_clock::now() - start;
  peer.join();
  CloseSocket(listener);
  ASSERT_TRUE(r.ok()) << r.error().Text() << " after " << taken << " bytes";
  EXPECT_EQ(BodyText(*r), "ok");
  // Without this bound the test could pass on a transfer that was quicker than the limit and so
  // proved nothing.
  EXPECT_GE(took, milliseconds(1200)) << "four times the limit";
}

// The body buffer is reserved from the declared length only up to a cap: a peer declaring 2^60
// bytes and closing after two gets a transport error, not an allocation of that size.
TEST(CurlHttpDoer, AnswersAreKeptInMemoryOnDiskOrRefusedByTheirLength) {
  struct Case {
    const char* name;
    std::string reply;
    std::string body;  // empty: refused
    bool onDisk;
  };
  const std::string small(100000, 'b');
  std::string large(3 << 20, 'l');
  // The differing byte sits where storage changes from memory to file. A byte lost, repeated or
  // moved at that switch would go unnoticed in a run of equal letters.
  large[kSpoolThreshold] = 'X';  // the first byte past what memory holds
  // The chunk size "300000" is hexadecimal and equals 3 << 20, the size of large. The last two
  // replies declare 2^60 and 2^32 + 1 bytes, the latter one byte over 4 GiB, but deliver only
  // "ok", so the refusal must rest on the declared length.
  const Case cases[] = {
      {"exact length", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + small, small, false},
      {"over the spool threshold",
       "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(large.size()) + "\r\n\r\n" + large,
       large, true},
      {"chunked, over the spool threshold",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n300000\r\n" + large + "\r\n0\r\n\r\n",
       large, true},
      {"huge length, short body",
       "HTTP/1.1 200 OK\r\nContent-Length: 1152921504606846976\r\n\r\nok", "", false},
      {"just over 4 GiB", "HTTP/1.1 200 OK\r\nContent-Length: 4294967297\r\n\r\nok", "", false},
  };
  RawListener server;
  CurlHttpDoer client({"", 5000});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Request req = NewRequest("GET", server.url("/body"));
    std::thread serve([&] {
      server.AcceptAndRead();
      server.Reply(c.reply);
    });
    auto r = client.Do(req);
    serve.join();
    if (!c.body.empty()) {
      ASSERT_TRUE(r.ok()) << r.error().Text();
      // Where the answer is held shows only in the type of its body: a FileStream when it went to
      // disk, something else when it stayed in memory.
      EXPECT_EQ(dynamic_cast<FileStream*>(r->body.get()) != nullptr, c.onDisk);
      EXPECT_EQ(BodyText(*r), c.body);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_NE(r.error().As<UrlError>(), nullptr) << r.error().Text();
      EXPECT_EQ(r.error().Text(),
                "Get \"" + server.url("/body") + "\": the service's answer is larger than 4 GiB");
    }
  }
}

// A request whose context carries a spool place gets its large answer in a file from there, and
// a new one for each request; small answers stay in memory.
TEST(CurlHttpDoer, ALargeAnswerGoesToTheContextsSpoolPlace) {
  // Opens real spool files and keeps a reference to each one, so the test can count them and tell
  // which file a response uses. Holding them also keeps a freed file's address from being used
  // again, which would blur the pointer comparison.
  class CountingPlace : public SpoolPlace {
   public:
    explicit CountingPlace(std::string dir) : dir_(std::move(dir)) {}
    Result<std::shared_ptr<FileStream>> Open() override {
      auto file = NewSpoolFileIn(dir_);
      // A failed open is passed on but not counted.
      if (file.ok()) made.push_back(*file);
      return file;
    }
    std::vector<std::shared_ptr<FileStream>> made;

   private:
    std::string dir_;
  };
  const std::string large(3 << 20, 'l');
  RawListener server;
  CurlHttpDoer client({"", 5000});
  auto place = std::make_shared<CountingPlace>(std::filesystem::temp_directory_path().string());
  // The small answer stands between two large ones, so the same client has to go from file to
  // memory and back to a new file.
  for (const std::string& body : {large, std::string("small"), large}) {
    Request req = NewRequest("GET", server.url("/result"));
    req.ctx = Context::Background().WithSpool(place);
    std::thread serve([&] {
      server.AcceptAndRead();
      server.Reply("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                   "\r\n\r\n" + body);
    });
    auto r = client.Do(req);
    serve.join();
    ASSERT_TRUE(r.ok()) << r.error().Text();
    EXPECT_EQ(BodyText(*r), body);
    if (body.size() > kSpoolThreshold) {
      ASSERT_FALSE(place->made.empty());
      // Compares addresses, not contents: the body must be the very object the place handed out,
      // not a copy in another file.
      EXPECT_EQ(r->body.get(), place->made.back().get()) << "the place's own file";
    }
  }
  // Two large answers, two files: the small one did not open a file that it then left unused.
  EXPECT_EQ(place->made.size(), 2u);
}

TEST(CurlHttpDoer, RefusedConnectionIsATransportErrorButNoTimeout) {
  int port;
  { port = RawListener().port(); }  // closed again: nothing listens there now
  CurlHttpDoer client({"", 2000});
  Request req = NewRequest("POST", "http://127.0.0.1:" + std::to_string(port) + "/documents");
  auto r = client.Do(req);
  ASSERT_FALSE(r.ok());
  // A refusal comes back as a UrlError like other transport failures, and only IsTimeout tells it
  // apart from silence.
  EXPECT_FALSE(IsTimeout(r.error()));
  ASSERT_NE(r.error().As<UrlError>(), nullptr);
  EXPECT_TRUE(r.error().Text().starts_with("Post \"http://127.0.0.1:" + std::to_string(port) +
                                           "/documents\": "))
      << r.error().Text();
}

TEST(CurlHttpDoer, CancellingAbortsATransferInFlightAtOnce) {
  RawListener silent;
  // The 10 s limit is far beyond the 100 ms allowed below, so a prompt return can only come from
  // the cancellation.
  CurlHttpDoer client({"", 10000});
  Context ctx = Context::WithCancel();
  Request req = NewRequest("GET", silent.url("/never"));
  req.ctx = ctx;
  // Optional, because the result is first built inside the sender thread; it may be read only
  // after the join.
  std::optional<Result<Response>> result;
  steady_clock::time_point returned;
  std::thread sender([&] {
    result.emplace(client.Do(req));
    // Taken in the sender thread right after Do, so the time needed to join does not count.
    returned = steady_clock::now();
  });
  silent.AcceptAndRead();  // the request is on the wire and waits for an answer
  auto canceled = steady_clock::now();
  // The request holds a copy of ctx, and cancelling this one reaches it: both copies share one
  // state.
  ctx.Cancel();
  sender.join();
  ASSERT_FALSE(result->ok());
  EXPECT_TRUE(result->error().Is(ErrCanceled())) << result->error().Text();
  EXPECT_LT(returned - canceled, milliseconds(100));
}

TEST(CurlHttpDoer, AlreadyCancelledContextSendsNothing) {
  RawListener server;
  CurlHttpDoer client({"", 2000});
  Context ctx = Context::WithCancel();
  ctx.Cancel();
  Request req = NewRequest("GET", server.url("/x"));
  req.ctx = ctx;
  auto r = client.Do(req);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().Is(ErrCanceled()));
  // The kernel would queue even a connection on which nothing was sent, so an empty queue shows
  // that the client did not so much as connect.
  EXPECT_FALSE(server.HasPendingConnection());
}

LocalServer RedirectServer() {
  return LocalServer([](httplib::Server& s) {
    s.Post("/see-other", [](const httplib::Request&, httplib::Response& res) {
      res.status = 303;
      res.set_header("Location", "/final");
    });
    s.Post("/temporary", [](const httplib::Request&, httplib::Response& res) {
      res.status = 307;
      res.set_header("Location", "/final");
    });
    // Each step leads to the next lower number and 0 leads to /final, so /chain/N takes N + 1
    // redirects: /chain/9 takes ten and /chain/10 eleven.
    s.Get(R"(/chain/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      int left = std::stoi(req.matches[1]);
      res.status = 302;
      res.set_header("Location", left == 0 ? "/final" : "/chain/" + std::to_string(left - 1));
    });
    s.Get("/to-ftp", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "ftp://127.0.0.1/file");
    });
    // Echoes method, body and Authorization as the last request carried them. An empty body leaves
    // two spaces in a row, as in "GET  auth=Bearer t".
    auto final = [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("X-Final", "yes");
      res.set_content(
          req.method + " " + req.body + " auth=" + req.get_header_value("Authorization"),
          "text/plain");
    };
    // Registered for both methods, so that a client which kept POST after a 303, or changed to GET
    // after a 307, would get a telling answer and not a 404.
    s.Get("/final", final);
    s.Post("/final", final);
  });
}

TEST(CurlHttpDoer, FollowsRedirectsTheWayBrowsersDo) {
  LocalServer server = RedirectServer();
  struct Case {
    const char* name;
    const char* method;
    std::string url;
    std::string expected;  // body of the final answer, or the start of the error text
    bool fails;
  };
  // From /chain/10 the tenth redirect arrives at /chain/0, whose own redirect is the eleventh;
  // hence the error names /chain/0 and not the URL first asked for. In the same way the ftp case
  // names the target that was refused.
  std::vector<Case> cases = {
      {"303 turns a post into a get without body", "POST", server.url() + "/see-other",
       "GET  auth=Bearer t", false},
      {"307 repeats the post with its body", "POST", server.url() + "/temporary",
       "POST payload auth=Bearer t", false},
      {"ten redirects are followed", "GET", server.url() + "/chain/9", "GET  auth=Bearer t", false},
      {"the eleventh is not", "GET", server.url() + "/chain/10",
       "Get \"" + server.url() + "/chain/0\": stopped after 10 redirects", true},
      {"only http and https", "GET", server.url() + "/to-ftp",
       "Get \"ftp://127.0.0.1/file\": ", true},
  };
  CurlHttpDoer client({"", 5000});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Request req = NewRequest(c.method, c.url);
    req.header.Set("Authorization", "Bearer t");
    if (std::string(c.method) == "POST") {
      req.body = std::make_shared<BytesReader>("payload");
      req.contentLength = 7;
    }
    auto r = client.Do(req);
    if (c.fails) {
      ASSERT_FALSE(r.ok());
      EXPECT_TRUE(r.error().Text().starts_with(c.expected)) << r.error().Text();
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error().Text();
    EXPECT_EQ(r->statusCode, 200);
    // The head must be the last answer's: the redirect answers carry no X-Final.
    EXPECT_NE(r->head.find("X-Final: yes"), std::string::npos) << r->head;
    EXPECT_EQ(BodyText(*r), c.expected);
  }
}

// The first POST reads the file to its end, so the repeat has a payload only if the client goes
// back to the start of the body before sending again.
TEST(CurlHttpDoer, A307RepeatsAFileBodyFromItsStart) {
  LocalServer server = RedirectServer();
  // The process id keeps test processes running at the same time from sharing one file.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("pelko-redirect-" + std::to_string(::getpid()) + ".txt"))
                               .string();
  {
    auto file = CreateFile(path);
    ASSERT_TRUE(file.ok()) << file.error().Text();
    ASSERT_TRUE((*file)->Write("file payload").ok());
  }
  auto file = OpenForReading(path);
  // The name can go while the file is open: on POSIX systems the data stays readable through the
  // handle. Removing it before the ASSERT leaves nothing behind on a failure.
  std::filesystem::remove(path);
  ASSERT_TRUE(file.ok()) << file.error().Text();
  Request req = NewRequest("POST", server.url() + "/temporary");
  req.header.Set("Authorization", "Bearer t");
  req.body = *file;
  req.contentLength = -1;  // sent chunked, as uploads are
  // The client is a temporary and is gone at the end of this statement, so the body read below
  // must not depend on it.
  auto r = CurlHttpDoer({"", 5000}).Do(req);
  ASSERT_TRUE(r.ok()) << r.error().Text();
  EXPECT_EQ(BodyText(*r), "POST file payload auth=Bearer t");
}

TEST(CurlHttpDoer, DropsAuthorizationWhenRedirectedToAnotherHost) {
  LocalServer target([](httplib::Server& s) {
    s.Get("/final", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("auth=" + req.get_header_value("Authorization"), "text/plain");
    });
  });
  // Naming localhost and the target's own port makes this another host to the client, although
  // both servers run on this machine.
  std::string location = "http://localhost:" + std::to_string(target.port()) + "/final";
  LocalServer origin([&](httplib::Server& s) {
    s.Get("/go", [location](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", location);
    });
  });
  CurlHttpDoer client({"", 5000});
  Request req = NewRequest("GET", origin.url() + "/go");
  req.header.Set("Authorization", "Bearer secret-token");
  auto r = client.Do(req);
  ASSERT_TRUE(r.ok()) << r.error().Text();
  // The target echoes the header it received, so nothing after "auth=" means that the token did
  // not travel along.
  EXPECT_EQ(BodyText(*r), "auth=");
}

// Sets an environment variable, or removes it when value is null, and restores the earlier state
// at the end of the scope, including "was not set". The name is kept as a pointer and must outlive
// the object; the callers pass literals.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string first, because setenv may invalidate the pointer that
    // getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(CurlHttpDoer, TakesUpperCaseHttpProxyAndHonoursNoProxy) {
  RawListener proxy;
  std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.port());
  // Every variable that could sway the choice of proxy is fixed, so the settings of the machine
  // running the test do not matter. REQUEST_METHOD is removed because its presence marks a CGI
  // program, where the upper-case name is ignored.
  ScopedEnv lower("http_proxy", nullptr), upper("HTTP_PROXY", proxyUrl.c_str()),
      cgi("REQUEST_METHOD", nullptr), noLower("no_proxy", nullptr), noUpper("NO_PROXY", nullptr);
  {
    CurlHttpDoer client({"", 5000});
    // Names under .invalid never resolve, so an answer can only have come through the proxy.
    Request req = NewRequest("GET", "http://service.pelko.invalid/documents");
    std::string received;
    std::thread serve([&] {
      received = proxy.AcceptAndRead();
      proxy.Reply(kOk);
    });
    auto r = client.Do(req);
    serve.join();
    ASSERT_TRUE(r.ok()) << r.error().Text();
    // A proxy is sent the full URL in the request line, not just the path; that form is how it
    // learns the destination.
    EXPECT_TRUE(received.starts_with("GET http://service.pelko.invalid/documents HTTP/1.1\r\n"))
        << received;
  }
  {
    LocalServer direct([](httplib::Server& s) {
      s.Get("/x",
            [](const httplib::Request&, httplib::Response& res) { res.set_content("d", "t/p"); });
    });
    // Set before the new client is made, so the client meets this setting from its start.
    // HTTP_PROXY still points at the listener here.
    ScopedEnv noProxy("NO_PROXY", "127.0.0.1");
    CurlHttpDoer client({"", 5000});
    Request req = NewRequest("GET", direct.url() + "/x");
    auto r = client.Do(req);
    ASSERT_TRUE(r.ok()) << r.error().Text();
    EXPECT_EQ(BodyText(*r), "d");
    // The answer "d" already came from the server itself; this adds that the proxy was not even
    // tried.
    EXPECT_FALSE(proxy.HasPendingConnection());
  }
}

// CGI passes request headers as variables with the prefix HTTP_, so in such a program HTTP_PROXY
// can stem from a request's "Proxy" header and not from the program's configuration.
TEST(CurlHttpDoer, IgnoresUpperCaseHttpProxyInACgiProgram) {
  RawListener proxy;
  std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.port());
  ScopedEnv lower("http_proxy", nullptr), upper("HTTP_PROXY", proxyUrl.c_str()),
      cgi("REQUEST_METHOD", "GET");
  LocalServer direct([](httplib::Server& s) {
    s.Get("/x",
          [](const httplib::Request&, httplib::Response& res) { res.set_content("d", "t/p"); });
  });
  CurlHttpDoer client({"", 5000});
  Request req = NewRequest("GET", direct.url() + "/x");
  ASSERT_TRUE(client.Do(req).ok());
  EXPECT_FALSE(proxy.HasPendingConnection());
}

// Shares one set of certificates among its tests: made before the first, removed after the last.
class Https : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { certs_ = new TestCertificates(MakeTestCertificates()); }
  static void TearDownTestSuite() {
    // The directory goes first, since its path is read from the object deleted next.
    std::filesystem::remove_all(certs_->dir);
    delete certs_;
  }
  static TestCertificates* certs_;
};
TestCertificates* Https::certs_ = nullptr;

TEST_F(Https, TalksToAServerOfTheConfiguredCa) {
  // Checked first, because the client takes an empty CA path as "use the system's roots" and would
  // then fail for a misleading reason.
  ASSERT_FALSE(certs_->caPath.empty()) << "openssl could not make the test certificates";
  LocalServer server(certs_->certPath, certs_->keyPath, [](httplib::Server& s) {
    s.Get("/secure", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("{}", "application/json");
    });
  });
  CurlHttpDoer client({certs_->caPath, 5000});
  for (int i = 0; i < 3; ++i) {
    Request req = NewRequest("GET", server.url() + "/secure");
    auto r = client.Do(req);
    ASSERT_TRUE(r.ok()) << r.error().Text();
    EXPECT_EQ(BodyText(*r), "{}");
  }
  // Three requests over one connection show that reuse works under TLS too, without a new
  // handshake each time.
  EXPECT_EQ(server.Connections(), 1);
}

TEST_F(Https, RefusesACertificateFromAnUnknownCa) {
  ASSERT_FALSE(certs_->caPath.empty()) << "openssl could not make the test certificates";
  LocalServer server(certs_->certPath, certs_->keyPath, [](httplib::Server& s) {
    s.Get("/secure", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("{}", "application/json");
    });
  });
  CurlHttpDoer client({"", 5000});  // the system's roots only
  Request req = NewRequest("GET", server.url() + "/secure");
  auto r = client.Do(req);
  ASSERT_FALSE(r.ok());
  // A failed certificate check must read as a certificate problem and not as a slow server.
  EXPECT_FALSE(IsTimeout(r.error()));
  EXPECT_NE(r.error().Text().find("certificate"), std::string::npos) << r.error().Text();
}

}  // namespace
}  // namespace pelko
