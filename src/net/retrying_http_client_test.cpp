#include "net/retrying_http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "net/context_aware_http_client.h"
#include "net/platform_http_client.h"
#include "net/url_error.h"
#include "testing/fake_clock.h"
#include "testing/local_server.h"

namespace pelko {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Answers "/s" with the scripted statuses in turn (the last one repeats) and keeps what each
// attempt sent.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::vector<int> statuses)
      : statuses_(std::move(statuses)), server_([this](httplib::Server& s) {
          auto answer = [this](const httplib::Request& req, httplib::Response& res) {
            // The handler runs on the server's threads while the test reads the records from its
            // own, hence the lock here and in the accessors.
            std::lock_guard<std::mutex> lock(mu_);
            bodies_.push_back(req.body);
            chunked_.push_back(req.get_header_value("Transfer-Encoding") == "chunked");
            size_t n = bodies_.size();
            // With {503, 200} the first request takes index 0 and the second index 1; a third
            // would stay at index 1. The list must not be empty.
            res.status = statuses_[std::min(n, statuses_.size()) - 1];
            // The number in the body shows which attempt's response the caller was given.
            res.set_content("attempt " + std::to_string(n), "text/plain");
          };
          s.Get("/s", answer);
          s.Post("/s", answer);
        }) {}

  std::string url() const { return server_.url() + "/s"; }
  int Attempts() {
    std::lock_guard<std::mutex> lock(mu_);
    return static_cast<int>(bodies_.size());
  }
  std::vector<std::string> Bodies() {
    std::lock_guard<std::mutex> lock(mu_);
    return bodies_;
  }
  std::vector<bool> Chunked() {
    std::lock_guard<std::mutex> lock(mu_);
    return chunked_;
  }

 private:
  std::vector<int> statuses_;
  std::mutex mu_;
  std::vector<std::string> bodies_;
  std::vector<bool> chunked_;
  // Declared last, so it starts after the state its handlers use has been built and is destroyed
  // before that state.
  LocalServer server_;
};

// Counts the attempts that pass it and runs `after` when each returns.
class AttemptCounter : public HttpDoer {
 public:
  explicit AttemptCounter(std::shared_ptr<HttpDoer> below) : below_(std::move(below)) {}
  Result<Response> Do(Request& req) override {
    auto r = below_->Do(req);
    ++attempts;
    // Runs before the retry layer has seen the result, so a test can act between an attempt and
    // the wait that follows it.
    if (after) after();
    return r;
  }
  std::atomic<int> attempts{0};
  std::function<void()> after;

 private:
  std::shared_ptr<HttpDoer> below_;
};

// A body of unknown length, as an open file would be, that can be made to fail.
class StreamBody : public ReadCloser {
 public:
  explicit StreamBody(std::string bytes, bool fails = false)
      : bytes_(std::move(bytes)), fails_(fails) {}
  Result<size_t> Read(char* buf, size_t n) override {
    if (fails_) return Error::New("read payload: input/output error");
    // Once everything is read this gives 0, which marks the end of the stream.
    size_t k = std::min(n, bytes_.size() - offset_);
    std::copy_n(bytes_.data() + offset_, k, buf);
    offset_ += k;
    return k;
  }
  Error Close() override { return Error(); }

 private:
  std::string bytes_;
  bool fails_;
  size_t offset_ = 0;
};

// Fast waits, so the loop itself is what the table tests.
// The retrying client over real requests, waiting on a fake clock: its waits take no time.
struct Stack {
  explicit Stack(BackOffSettings schedule = {}, long timeoutMs = 5000)
      : counter(std::make_shared<AttemptCounter>(
            NewContextAwareHttpClient(NewPlatformHttpClient(timeoutMs)))),
        retrying(counter, schedule, clock.clock(), clock.wait()) {}
  FakeClock clock;
  std::shared_ptr<AttemptCounter> counter;
  RetryingHttpClient retrying;
};

Request Get(const std::string& url, Context ctx = Context::Background()) {
  Request r;
  r.method = "GET";
  r.url = url;
  r.ctx = std::move(ctx);
  return r;
}

// Each row gives the statuses served, the number of sends expected and the outcome. Statuses 408
// and 500 and above are retried; 404 passes through as a success of this layer.
TEST(RetryingHttpClient, RetriesServerErrorsAndRequestTimeouts) {
  struct Case {
    const char* name;
    std::vector<int> statuses;
    int attempts;
    int finalStatus;
    const char* error;  // null for success
  };
  std::vector<Case> cases = {
      {"503, 503, 200 succeeds on the third", {503, 503, 200}, 3, 200, nullptr},
      {"503 four times gives up", {503}, 4, 503, "Unexpected HTTP response 503"},
      {"404 is sent once and passes", {404}, 1, 404, nullptr},
      {"408 is retried", {408, 200}, 2, 200, nullptr},
      {"500 then 502 then 504 then 201", {500, 502, 504, 201}, 4, 201, nullptr},
      {"a final 408 is the error", {408}, 4, 408, "Unexpected HTTP response 408"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each row starts the attempt count at zero.
    ScriptedServer server(c.statuses);
    Stack stack;
    Request req = Get(server.url());
    auto r = stack.retrying.Do(req);
    EXPECT_EQ(server.Attempts(), c.attempts);
    // A response is required even in the rows that end in an error, since the last one comes back
    // with it.
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->statusCode, c.finalStatus);
    // Proves that the last attempt's response was returned and that its body is still open.
    EXPECT_EQ(*ReadAll(*r->body), "attempt " + std::to_string(c.attempts));
    if (c.error == nullptr) {
      EXPECT_TRUE(r.ok()) << r.error().Text();
    } else {
      EXPECT_EQ(r.error().Text(), c.error);
    }
  }
}

TEST(RetryingHttpClient, WaitsByTheProgramsSchedule) {
  ScriptedServer server({503, 503, 200});
  Stack stack;
  Request req = Get(server.url());
  auto r = stack.retrying.Do(req);
  ASSERT_TRUE(r.ok()) << r.error().Text();
  EXPECT_EQ(server.Attempts(), 3);
  // Two waits: 0.25 to 0.75 s, then 0.5 to 1.5 s.
  std::vector<std::chrono::nanoseconds> waits = stack.clock.Waits();
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_GE(waits[0], milliseconds(250));
  EXPECT_LE(waits[0], milliseconds(750));
  EXPECT_GE(waits[1], milliseconds(500));
  EXPECT_LE(waits[1], milliseconds(1500));
}

TEST(RetryingHttpClient, StopsOnceTheWaitsPassTheElapsedLimit) {
  ScriptedServer server({503});
  BackOffSettings schedule;
  schedule.initialInterval = std::chrono::seconds(2);  // the first wait is 1 to 3 s
  schedule.maxElapsedTime = std::chrono::seconds(1);
  Stack stack(schedule);
  Request req = Get(server.url());
  auto r = stack.retrying.Do(req);
  EXPECT_EQ(r.error().Text(), "Unexpected HTTP response 503");
  EXPECT_EQ(server.Attempts(), 2);
  EXPECT_EQ(stack.clock.Waits().size(), 1u);
}

TEST(RetryingHttpClient, RetriesARefusedConnectionFourTimes) {
  Stack stack;
  std::string url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/s";
  Request req = Get(url);
  auto r = stack.retrying.Do(req);
  // No server exists to count here, so the counter in the stack does it: one send and three
  // retries.
  EXPECT_EQ(stack.counter->attempts, 4);
  ASSERT_FALSE(r.ok());
  // No answer ever arrived, so the error comes without a response, unlike after a final 503.
  EXPECT_FALSE(r.has_value());
  EXPECT_NE(r.error().As<UrlError>(), nullptr);
  EXPECT_TRUE(r.error().Text().starts_with("Get \"" + url + "\": ")) << r.error().Text();
}

TEST(RetryingHttpClient, TimeLimitEndsTheRequestWithoutRetry) {
  SilentPort silent;
  Stack stack({}, 200);
  Request req = Get(silent.url() + "/s");
  auto r = stack.retrying.Do(req);
  EXPECT_EQ(stack.counter->attempts, 1);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(IsTimeout(r.error())) << r.error().Text();
}

TEST(RetryingHttpClient, CancellingDuringAWaitReturnsThePreviousErrorAtOnce) {
  ScriptedServer server({503, 200});
  Stack stack;
  // On the real clock, which this is about: the first wait is at least 250 ms.
  RetryingHttpClient retrying(stack.counter, BackOffSettings{});
  Context ctx = Context::WithCancel();
  std::latch firstAttemptDone(1);
  stack.counter->after = [&] { firstAttemptDone.count_down(); };
  std::optional<Result<Response>> result;
  steady_clock::time_point returned;
  std::thread caller([&] {
    Request req = Get(server.url(), ctx);
    result.emplace(retrying.Do(req));
    returned = steady_clock::now();
  });
  firstAttemptDone.wait();
  auto canceled = steady_clock::now();
  ctx.Cancel();
  caller.join();
  EXPECT_LT(returned - canceled, milliseconds(100));
  EXPECT_EQ(server.Attempts(), 1);
  ASSERT_FALSE(result->ok());
  EXPECT_EQ(result->error().Text(), "Unexpected HTTP response 503");
}

// Here the request is still in flight when it is cancelled, so the attempt itself returns the
// cancellation and no other follows.
TEST(RetryingHttpClient, CancellingDuringAnAttemptReturnsTheCancellation) {
  // Declared before the server because its handler uses both latches and must not outlive them.
  std::latch entered(1), release(1);
  LocalServer server([&](httplib::Server& s) {
    s.Get("/hang", [&](const httplib::Request&, httplib::Response& res) {
      entered.count_down();
      release.wait();
      res.set_content("late", "text/plain");
    });
  });
  Stack stack;
  Context ctx = Context::WithCancel();
  std::optional<Result<Response>> result;
  std::thread caller([&] {
    Request req = Get(server.url() + "/hang", ctx);
    result.emplace(stack.retrying.Do(req));
  });
  // Waits until the handler is running, which makes sure that the request has been sent and not
  // yet answered.
  entered.wait();
  ctx.Cancel();
  caller.join();
  // Released only after the call has returned, so the call cannot have ended through the late
  // answer. Without the release the handler would block for good.
  release.count_down();
  EXPECT_EQ(stack.counter->attempts, 1);
  ASSERT_FALSE(result->ok());
  EXPECT_TRUE(result->error().SameAs(ErrCanceled())) << result->error().Text();
}

TEST(RetryingHttpClient, SendsTheSameStreamedBodyOnEveryAttempt) {
  ScriptedServer server({503, 200});
  Stack stack;
  Request req;
  req.method = "POST";
  req.url = server.url();
  req.body = std::make_shared<StreamBody>("file bytes");
  // An unknown length makes the body go out chunked, which the server records for each attempt.
  req.contentLength = -1;
  auto r = stack.retrying.Do(req);
  ASSERT_TRUE(r.ok()) << r.error().Text();
  // The stream can be read only once, so equal bodies show that the second attempt was served from
  // the saved copy.
  EXPECT_EQ(server.Bodies(), (std::vector<std::string>{"file bytes", "file bytes"}));
  EXPECT_EQ(server.Chunked(), (std::vector<bool>{true, true}));
}

TEST(RetryingHttpClient, UnreadableBodyIsNeverSent) {
  ScriptedServer server({200});
  Stack stack;
  Request req;
  req.method = "POST";
  req.url = server.url();
  // Fails on its first read, while the body is being saved and before the first attempt.
  req.body = std::make_shared<StreamBody>("", /*fails=*/true);
  req.contentLength = -1;
  auto r = stack.retrying.Do(req);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().Text(), "Unable to save request body: read payload: input/output error");
  // The server has seen nothing, so no request with a missing or partial body went out.
  EXPECT_EQ(server.Attempts(), 0);
}

TEST(ShouldRetry, ClassifiesOutcomes) {
  auto response = [](int status) {
    Response r;
    r.statusCode = status;
    return Result<Response>(std::move(r));
  };
  EXPECT_FALSE(shouldRetry(response(200)).err);
  // 499 is the last status below the retried range and 500 the first one in it.
  EXPECT_FALSE(shouldRetry(response(499)).err);
  EXPECT_EQ(shouldRetry(response(500)).err.Text(), "Unexpected HTTP response 500");
  EXPECT_FALSE(shouldRetry(response(500)).permanent);
  // The last argument marks the error as a timeout, which alone makes it permanent; the refused
  // connection below has the same form without it.
  RetryDecision timeout = shouldRetry(NewUrlError("GET", "http://x/", "timed out", true));
  EXPECT_TRUE(timeout.permanent);
  EXPECT_EQ(timeout.err.Text(), "Get \"http://x/\": timed out");
  RetryDecision refused = shouldRetry(NewUrlError("GET", "http://x/", "refused"));
  EXPECT_FALSE(refused.permanent);
  // A cancellation is not permanent by this function; the loop ends on it because the wait reports
  // the cancelled context.
  EXPECT_FALSE(shouldRetry(Result<Response>(ErrCanceled())).permanent);
}

}  // namespace
}  // namespace pelko
