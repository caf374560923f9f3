/*
 * Runs the sender stack against a local HTTP server and checks what reaches the service, what the
 * log holds and which error comes back. Service plays the token endpoint and two resources, and
 * counts or records the requests; TempLog catches the traffic log in a temporary file. The stack
 * tests send through newRequest and compare the outcome with those records. The last two tests
 * need no server: they put a fake next to a single layer and call it directly.
 */
#include "client/sender_stack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "client/authorising_doer.h"
#include "client/request_builder.h"
#include "client/response_checking_doer.h"
#include "net/error_checker.h"
#include "net/platform_http_client.h"
#include "platform/file_stream.h"
#include "testing/fake_http_doer.h"
#include "testing/local_server.h"
#include "testing/temp_dir.h"

namespace pelko {
namespace {

// Distinctive values, so a plain search of the log text shows whether either was written unmasked.
constexpr const char* kSecret = "client-secret-9f3";
constexpr const char* kToken = "bearer-token-7c1";

// The service as far as the stack sees it: a token endpoint, a document list answered from a
// script of statuses, and an endpoint that rejects with a problem-details body.
class Service {
 public:
  explicit Service(std::vector<int> listStatuses, int tokenStatus = 200)
      : listStatuses_(std::move(listStatuses)), server_([this, tokenStatus](httplib::Server& s) {
          s.Post("/oauth/token", [this, tokenStatus](const httplib::Request& req,
                                                     httplib::Response& res) {
            // Waits before the request is recorded or answered, so a test can hold the token back
            // until other threads have arrived.
            if (std::latch* gate = tokenGate_.load()) gate->wait();
            Record(req);
            ++tokenRequests;
            res.status = tokenStatus;
            if (tokenStatus == 200) {
              res.set_content(std::string(R"({"access_token":")") + kToken +
                                  R"(","expires_in":3600,"token_type":"bearer"})",
                              "application/json");
            } else {
              res.set_content(R"({"message":"Invalid client credentials"})", "application/json");
            }
          });
          s.Get("/documents", [this](const httplib::Request& req, httplib::Response& res) {
            Record(req);
            // Uses the result of the increment itself: handlers may run at the same time, and
            // reading the counter again could give another request's number.
            int n = ++listRequests;
            // Request n gets the nth status and the last one repeats: with {503, 200}, n = 1 picks
            // index 0, n = 2 picks index 1, and n = 3 is capped to index 1 again. The script must
            // hold at least one status.
            res.status = listStatuses_[std::min(static_cast<size_t>(n), listStatuses_.size()) - 1];
            if (res.status == 200) {
              res.set_content(R"({"documents":[{"id":"d1","pages":2}]})", "application/json");
            }
          });
          s.Post("/extractors", [this](const httplib::Request& req, httplib::Response& res) {
            Record(req);
            res.status = 422;
            res.set_content(R"({"type":"t","title":"Invalid extractor","status":422,"detail":"",)"
                            R"("errors":[{"moduleId":"pelko.date"}]})",
                            "application/problem+json");
          });
        }) {}

  std::string url() const { return server_.url(); }
  // The latch stays owned by the caller and must outlive every token request that waits on it.
  // Null, the initial value, means no waiting.
  void GateTokenRequests(std::latch* gate) { tokenGate_ = gate; }
  // Returns a copy made under the lock, in the order recorded. Each pair holds "path user-agent"
  // and the Authorization value, which is empty when the header was not sent.
  std::vector<std::pair<std::string, std::string>> Seen() {
    std::lock_guard<std::mutex> lock(mu_);
    return seen_;
  }

  std::atomic<int> tokenRequests{0};
  std::atomic<int> listRequests{0};

 private:
  void Record(const httplib::Request& req) {
    std::lock_guard<std::mutex> lock(mu_);
    seen_.emplace_back(req.path + " " + req.get_header_value("User-Agent"),
                       req.get_header_value("Authorization"));
  }

  std::vector<int> listStatuses_;
  // Set by the test while the server's threads already run.
  std::atomic<std::latch*> tokenGate_{nullptr};
  std::mutex mu_;
  std::vector<std::pair<std::string, std::string>> seen_;
  // Declared last so that it is built after the members its handlers use and destroyed before
  // them.
  LocalServer server_;
};

std::shared_ptr<HttpDoer> Platform() { return NewPlatformHttpClient(5000); }

class TempLog {
 public:
  // Relies on the member order: dir_ has to exist before path_ is made from it.
  TempLog() : path_(dir_.Path("log")) { file_ = *CreateFile(path_); }
  std::shared_ptr<FileStream> sink() { return file_; }
  // Reads from the start through a second stream, while the sink stays open.
  std::string Contents() {
    auto f = OpenForReading(path_);
    return *ReadAll(**f);
  }

 private:
  TempDir dir_{"pelko-log-"};
  std::string path_;
  std::shared_ptr<FileStream> file_;
};

// The script answers 503 and then 200, so the first attempt fails, the retry succeeds and the
// caller sees just the second answer.
TEST(SenderStack, LogsEveryAttemptWithoutCredentials) {
  Service service({503, 200});
  TempLog log;
  auto stack = NewSenderStack(Platform(), service.url(), "client-id", kSecret, log.sink());
  auto r = newRequest(Context::Background(), "GET", service.url() + "/documents").issue(*stack);
  ASSERT_TRUE(r.ok()) << r.error().Text();
  EXPECT_EQ(*ReadAll(*r->body), R"({"documents":[{"id":"d1","pages":2}]})");

  const std::string host = "Host: " + service.url().substr(7) + "\r\n";
  const std::string ua = std::string("User-Agent: pelko-cli/2020.10.01-5b64428-614\r\n");
  const std::string keepAlive = "Keep-Alive: timeout=5, max=1000000\r\n";
  // Shared by entries 0002 and 0003, because a retry repeats the request unchanged. The token is
  // masked, and a request without a body still gets the placeholder.
  const std::string listRequest = "GET /documents HTTP/1.1\r\n" + host + ua +
                                  "Authorization: Bearer ********\r\n\r\n"
                                  "<binary request body>\n\n";
  // Compared as one text, so order, numbering and spacing all count. Every send has its own
  // number: the token request is 0001, the two list attempts 0002 and 0003. JSON bodies are logged
  // indented, while Content-Length keeps the size that was sent, 37 for the compact document list.
  EXPECT_EQ(log.Contents(),
            "[0001 -->] POST /oauth/token HTTP/1.1\r\n" + host + ua +
                "Content-Length: 81\r\n"
                "Content-Type: application/x-www-form-urlencoded\r\n\r\n"
                "<binary request body>\n\n"
                "[0001 <--] HTTP/1.1 200 OK\r\nContent-Length: 75\r\n"
                "Content-Type: application/json\r\n" +
                keepAlive +
                "\r\n"
                "{\n"
                "  \"access_token\": \"********\",\n"
                "  \"expires_in\": 3600,\n"
                "  \"token_type\": \"bearer\"\n"
                "}\n\n"
                "[0002 -->] " +
                listRequest +
                "[0002 <--] HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n" + keepAlive +
                "\r\n<binary response body>\n\n"
                "[0003 -->] " +
                listRequest +
                "[0003 <--] HTTP/1.1 200 OK\r\nContent-Length: 37\r\n"
                "Content-Type: application/json\r\n" +
                keepAlive +
                "\r\n"
                "{\n"
                "  \"documents\": [\n"
                "    {\n"
                "      \"id\": \"d1\",\n"
                "      \"pages\": 2\n"
                "    }\n"
                "  ]\n"
                "}\n\n");
  EXPECT_EQ(log.Contents().find(kToken), std::string::npos);
  EXPECT_EQ(log.Contents().find(kSecret), std::string::npos);

  // Both attempts carried the same token; every request the user agent.
  auto seen = service.Seen();
  // One token request plus two list attempts. The retry sits below authorisation, so it does not
  // fetch a second token, and the token request itself carries no Authorization header.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], std::make_pair(std::string("/oauth/token pelko-cli/2020.10.01-5b64428-614"),
                                    std::string()));
  for (size_t i : {1u, 2u}) {
    EXPECT_EQ(seen[i], std::make_pair(std::string("/documents pelko-cli/2020.10.01-5b64428-614"),
                                      std::string("Bearer ") + kToken));
  }
}

TEST(SenderStack, TokenFailureSendsNothingToTheResource) {
  Service service({200}, /*tokenStatus=*/401);
  TempLog log;
  auto stack = NewSenderStack(Platform(), service.url(), "client-id", kSecret, log.sink());
  auto r = newRequest(Context::Background(), "GET", service.url() + "/documents").issue(*stack);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().Text(),
            "An error occurred when requesting an authentication token: Invalid client "
            "credentials");
  EXPECT_EQ(service.listRequests, 0);
  // One request shows that the retry layer, which token requests also pass, does not repeat a 401.
  EXPECT_EQ(service.tokenRequests, 1);
  std::string text = log.Contents();
  EXPECT_TRUE(text.starts_with("[0001 -->] POST /oauth/token HTTP/1.1\r\n"));
  EXPECT_NE(text.find("[0001 <--] HTTP/1.1 401 Unauthorized\r\n"), std::string::npos);
  // Numbers are given per send, so an entry 0002 would mean that something followed the failed
  // token request.
  EXPECT_EQ(text.find("[0002"), std::string::npos);
}

TEST(SenderStack, ServiceErrorsComeBackAsTheirOwnKind) {
  Service service({200});
  auto stack = NewSenderStack(Platform(), service.url(), "client-id", kSecret, nullptr);
  auto r = newRequest(Context::Background(), "POST", service.url() + "/extractors",
                      std::make_shared<BytesReader>("{}"))
               .issue(*stack);
  ASSERT_FALSE(r.ok());
  // A Result can carry a value beside its error, so a false ok() alone would not show that the
  // response was dropped.
  EXPECT_FALSE(r.has_value());
  // The 422 problem body has to arrive as its typed error, with the title as text and the members
  // of each entry, such as moduleId, still readable.
  const auto* detailed = r.error().As<DetailedErrorResponse>();
  ASSERT_NE(detailed, nullptr) << r.error().Text();
  EXPECT_EQ(r.error().Text(), "Invalid extractor");
  ASSERT_EQ(detailed->Errors.size(), 1u);
  EXPECT_EQ(detailed->Errors[0].at("moduleId"), "pelko.date");
}

// The gate keeps the token request unanswered until all ten threads have started, so none can find
// a token already cached merely because it started late. The threads must then share the one
// request under way or its result.
TEST(SenderStack, TenThreadsOnAFreshStackCauseOneTokenRequest) {
  constexpr int kThreads = 10;
  Service service({200});
  std::latch arrived(kThreads);
  service.GateTokenRequests(&arrived);
  auto stack = NewSenderStack(Platform(), service.url(), "client-id", kSecret, nullptr);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      // Must come before the request: the thread whose call fetches the token would otherwise wait
      // for its own count and the latch would never open.
      arrived.count_down();
      auto r = newRequest(Context::Background(), "GET", service.url() + "/documents").issue(*stack);
      if (!r.ok()) ++failures;
    });
  }
  // Joined before the counters are read, and before the latch, stack and service that the threads
  // use go out of scope.
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(service.tokenRequests, 1);
  // All ten lists succeed because the single scripted 200 repeats.
  EXPECT_EQ(service.listRequests, kThreads);
}

// Gives back a response together with an error, as the retry layer does after its last try.
class ResponseAndErrorDoer : public HttpDoer {
 public:
  Result<Response> Do(Request&) override {
    Response resp;
    resp.statusCode = 503;
    resp.body = std::make_shared<BytesReader>("busy");
    // The two-argument form holds value and error together, the state that the layer under test
    // has to reduce to the error alone.
    return Result<Response>(std::move(resp), Error::New("Unexpected HTTP response 503"));
  }
};

TEST(ResponseCheckingDoer, DropsAResponseThatCameWithAnError) {
  ResponseCheckingDoer checking(std::make_shared<ErrorChecker>(),
                                std::make_shared<ResponseAndErrorDoer>());
  Request req;
  auto r = checking.Do(req);
  EXPECT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Text(), "Unexpected HTTP response 503");
}

// A token source that fails on every call, which lets the authorising layer be tested without a
// token endpoint.
class FailingTokens : public TokenRetriever {
 public:
  Result<AccessToken> RetrieveToken(const Context&, const std::string&,
                                    const std::string&) override {
    return Error::New("Received empty authentication token");
  }
};

TEST(AuthorisingDoer, SendsNothingWithoutAToken) {
  // The fake is set up to answer 200, so a request that slipped through would show both as a
  // missing error and as a call counted below.
  auto fake = std::make_shared<FakeHttpDoer>(std::initializer_list<int>{200});
  AuthorisingDoer authorising(std::make_shared<FailingTokens>(), fake, "id", "secret");
  Request req;
  auto r = authorising.Do(req);
  EXPECT_EQ(r.error().Text(), "Received empty authentication token");
  EXPECT_EQ(fake->Calls(), 0u);
}

}  // namespace
}  // namespace pelko
