/*
 * Checks the path of a token from the HTTP answer to the caller: the freshness limit, the request
 * and its failures, and the cache's reuse, sharing, cancellation and shutdown. The HTTP tests run
 * the real retriever over a fake sender that records requests. The cache tests partly do the same
 * and partly plug in small retrievers that count fetches and hold them back by latches or
 * contexts, so the threads meet at known points without sleeps.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "auth/access_token.h"
#include "auth/http_token_retriever.h"
#include "auth/token_cache.h"
#include "testing/fake_clock.h"
#include "testing/fake_http_doer.h"
#include "testing/latch.h"

namespace pelko {
namespace {

using std::chrono::seconds;
using std::chrono::steady_clock;

FakeAnswer Json(int status, std::string body) {
  FakeAnswer a{status, std::move(body), {}, {}};
  a.header.Set("Content-Type", "application/json");
  return a;
}

// Uses the real ErrorChecker, so the expected error texts below cover its wording together with
// the retriever's prefix.
std::shared_ptr<HttpTokenRetriever> Retriever(std::shared_ptr<FakeHttpDoer> fake) {
  return NewHttpTokenRetriever(std::move(fake), "https://api.pelko.example",
                               std::make_shared<ErrorChecker>());
}

TEST(tokenIsFresh, NeedsAMinuteLeft) {
  const steady_clock::time_point now = steady_clock::now();
  // A token that expires d after now; a negative d gives one that has already expired.
  auto in = [&](std::chrono::nanoseconds d) {
    return std::optional<AccessToken>(AccessToken{"t", now + d});
  };
  EXPECT_FALSE(tokenIsFresh(std::nullopt, now));
  EXPECT_TRUE(tokenIsFresh(in(seconds(3600)), now));
  EXPECT_TRUE(tokenIsFresh(in(seconds(60)), now));
  // One nanosecond under the limit, which together with the line above pins the comparison as
  // inclusive at 60 seconds.
  EXPECT_FALSE(tokenIsFresh(in(seconds(60) - std::chrono::nanoseconds(1)), now));
  EXPECT_FALSE(tokenIsFresh(in(seconds(-1)), now));
}

// The id and secret hold characters that a form must encode: the blank becomes "+", and "&", "=",
// "+" and "%" become %26, %3D, %2B and %25. The answer carries two members the decoder does not
// know, which must not make it fail.
TEST(HttpTokenRetriever, PostsTheFormAndReadsTheToken) {
  auto fake = std::make_shared<FakeHttpDoer>(std::vector<FakeAnswer>{Json(
      200, R"({"access_token":"tok-1","expires_in":3600,"token_type":"bearer","scope":"x"})")});
  // The expiry is computed from a clock reading inside the call, so it can only be bracketed: not
  // before this reading plus the lifetime, and not after a reading taken once the call has
  // returned.
  auto before = steady_clock::now();
  auto token = Retriever(fake)->RetrieveToken(Context::Background(), "my id", "s&cr=t+%");
  ASSERT_TRUE(token.ok()) << token.error().Text();
  EXPECT_EQ(token->TokenString, "tok-1");
  EXPECT_GE(token->ExpiresAt, before + seconds(3600));
  EXPECT_LE(token->ExpiresAt, steady_clock::now() + seconds(3600));

  ASSERT_EQ(fake->Calls(), 1u);
  RecordedRequest r = fake->Requests()[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.url, "https://api.pelko.example/oauth/token");
  EXPECT_EQ(r.header.Get("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(r.body, "client_id=my+id&client_secret=s%26cr%3Dt%2B%25&grant_type=client_credentials");
  EXPECT_EQ(r.contentLength, static_cast<int64_t>(r.body.size()));
}

// Covers the ways a fetch can fail and the text the caller sees. Errors found by the checker get
// the prefix, with the service's message or, when the body has none to offer, the status code; a
// transport error comes through with nothing added.
TEST(HttpTokenRetriever, ReportsEachKindOfFailure) {
  struct Case {
    const char* name;
    FakeAnswer answer;
    const char* text;
  };
  std::vector<Case> cases = {
      {"service error", Json(401, R"({"message":"Invalid client credentials"})"),
       "An error occurred when requesting an authentication token: Invalid client credentials"},
      {"service error without a usable body", Json(500, "oops"),
       "An error occurred when requesting an authentication token: Received unexpected response "
       "with HTTP code 500"},
      {"expires_in not an integer", Json(200, R"({"access_token":"t","expires_in":"3600"})"),
       "Failed to parse authentication token response"},
      {"not JSON", Json(200, "access_token=t"), "Failed to parse authentication token response"},
      {"not an object", Json(200, "[]"), "Failed to parse authentication token response"},
      {"empty token", Json(200, R"({"access_token":"","expires_in":3600})"),
       "Received empty authentication token"},
      {"missing token", Json(200, R"({"expires_in":3600})"), "Received empty authentication token"},
      {"transport error", FakeAnswer{0, "", {}, Error::New("Post \"u\": connection refused")},
       "Post \"u\": connection refused"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto fake = std::make_shared<FakeHttpDoer>(std::vector<FakeAnswer>{c.answer});
    auto token = Retriever(fake)->RetrieveToken(Context::Background(), "id", "secret");
    ASSERT_FALSE(token.ok());
    EXPECT_EQ(token.error().Text(), c.text);
  }
}

// Each case makes three calls and counts the requests sent: 1 means the first token was reused
// twice, 3 that it was refused each time. The one canned answer has to serve all the calls.
TEST(TokenCache, ReusesAFreshTokenOnly) {
  struct Case {
    const char* name;
    const char* body;
    size_t fetches;  // for three calls
  };
  // These cases run on the real clock. 61 seconds leave one second for the later two calls, while
  // 60 drop below the limit as soon as the clock moves on after the receipt.
  std::vector<Case> cases = {
      {"an hour is reused", R"({"access_token":"t","expires_in":3600})", 1},
      {"61 seconds is reused", R"({"access_token":"t","expires_in":61})", 1},
      {"60 seconds is never reused", R"({"access_token":"t","expires_in":60})", 3},
      {"no lifetime is never reused", R"({"access_token":"t"})", 3},
      // Seconds whose nanoseconds do not fit the clock's count must not wrap round to a far
      // future and keep a token forever.
      {"a negative lifetime is never reused", R"({"access_token":"t","expires_in":-9999999999})",
       3},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto fake = std::make_shared<FakeHttpDoer>(std::vector<FakeAnswer>{Json(200, c.body)});
    TokenCache cache(Retriever(fake));
    for (int i = 0; i < 3; ++i) {
      auto token = cache.RetrieveToken(Context::Background(), "id", "secret");
      ASSERT_TRUE(token.ok()) << token.error().Text();
      EXPECT_EQ(token->TokenString, "t");
    }
    EXPECT_EQ(fake->Calls(), c.fetches);
  }
}

// The second call must reach the sender again and get the second answer; a remembered error would
// leave the count at 1.
TEST(TokenCache, CachesNoErrors) {
  auto fake = std::make_shared<FakeHttpDoer>(
      std::vector<FakeAnswer>{Json(503, R"({"message":"try later"})"),
                              Json(200, R"({"access_token":"second","expires_in":3600})")});
  TokenCache cache(Retriever(fake));
  auto first = cache.RetrieveToken(Context::Background(), "id", "secret");
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error().Text(),
            "An error occurred when requesting an authentication token: try later");
  auto second = cache.RetrieveToken(Context::Background(), "id", "secret");
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->TokenString, "second");
  EXPECT_EQ(fake->Calls(), 2u);
}

// Hands out "t1", "t2", ... each living an hour from the fake clock's time of the fetch.
class HourTokens : public TokenRetriever {
 public:
  // The clock is held by reference and must outlive this object.
  explicit HourTokens(FakeClock& clock) : clock_(clock) {}
  Result<AccessToken> RetrieveToken(const Context&, const std::string&,
                                    const std::string&) override {
    ++fetches;
    return AccessToken{"t" + std::to_string(fetches.load()), clock_.Now() + seconds(3600)};
  }
  // Atomic because the cache calls RetrieveToken on its monitor thread while the test reads the
  // count on its own.
  std::atomic<int> fetches{0};

 private:
  FakeClock& clock_;
};

TEST(TokenCache, FetchesAgainOnceLessThanAMinuteIsLeft) {
  FakeClock clock;
  auto tokens = std::make_shared<HourTokens>(clock);
  // The cache judges freshness by the same fake clock that HourTokens stamps expiries with, so
  // tokens age only through Advance.
  TokenCache cache(tokens, clock.clock());
  struct Step {
    seconds advance;
    const char* want;
  };
  // 61 s left, then 60 s (still fresh), then 59 s: a new token, itself good for the hour.
  for (Step step : std::vector<Step>{{seconds(0), "t1"},
                                     {seconds(3539), "t1"},
                                     {seconds(1), "t1"},
                                     {seconds(1), "t2"},
                                     {seconds(3540), "t2"}}) {
    SCOPED_TRACE(step.advance.count());
    // The steps add up: t2 is fetched at 3541 s and expires at 7141 s, so the last step, at 7081
    // s, leaves it exactly 60 s and it is still reused.
    clock.Advance(step.advance);
    auto token = cache.RetrieveToken(Context::Background(), "id", "secret");
    ASSERT_TRUE(token.ok()) << token.error().Text();
    EXPECT_EQ(token->TokenString, step.want);
  }
  EXPECT_EQ(tokens->fetches, 2);
}

// Holds the first fetch until every caller has arrived, so all of them ask an empty cache.
class GatedRetriever : public TokenRetriever {
 public:
  explicit GatedRetriever(Latch& arrived) : arrived_(arrived) {}
  Result<AccessToken> RetrieveToken(const Context&, const std::string&,
                                    const std::string&) override {
    // Blocks the monitor thread, not the callers, so they can go on queueing behind this fetch.
    arrived_.wait();
    ++fetches;
    return AccessToken{"shared-" + std::to_string(fetches.load()),
                       steady_clock::now() + seconds(3600)};
  }
  std::atomic<int> fetches{0};

 private:
  Latch& arrived_;
};

// The count in the token's text shows which fetch served a caller, so ten times "shared-1" means
// that one fetch answered them all.
TEST(TokenCache, TenThreadsOnAnEmptyCacheCauseOneFetch) {
  constexpr int kThreads = 10;
  Latch arrived(kThreads);
  auto retriever = std::make_shared<GatedRetriever>(arrived);
  TokenCache cache(retriever);
  std::vector<std::string> got(kThreads);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      // Counted down just before the call, so a thread may still be on its way in when the fetch
      // ends. It then finds the published token or is answered from the monitor's copy, and the
      // result is the same.
      arrived.count_down();
      auto token = cache.RetrieveToken(Context::Background(), "id", "secret");
      // Each thread writes its own element, so no lock is needed; an error's text is kept so that
      // a mismatch shows it.
      got[i] = token.ok() ? token->TokenString : token.error().Text();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(retriever->fetches, 1);
  for (const auto& g : got) EXPECT_EQ(g, "shared-1");
}

// A fetch that lasts until the test releases it or its context is cancelled.
class HangingRetriever : public TokenRetriever {
 public:
  Result<AccessToken> RetrieveToken(const Context& ctx, const std::string&,
                                    const std::string&) override {
    // A child ends when the cache's context is cancelled, but cancelling the child leaves its
    // parent alone. So after the wait ctx.Err() tells an abort from a release.
    Context done = ctx.Child();
    CancelCallbackScope onRelease(release, [done] { done.Cancel(); });
    // Raised before started is counted down, so a test that has waited on started sees this fetch
    // in the count.
    ++fetches;
    started.count_down();
    done.Wait();
    if (Error err = ctx.Err()) {
      aborted = true;
      return err;
    }
    return AccessToken{"late", steady_clock::now() + seconds(3600)};
  }
  // Serves as a one-way signal: cancelling it lets the fetch finish with a token.
  Context release = Context::WithCancel();
  Latch started{1};
  std::atomic<int> fetches{0};
  std::atomic<bool> aborted{false};
};

TEST(TokenCache, ACancelledCallerStopsWaitingWhileTheFetchGoesOnForOthers) {
  auto retriever = std::make_shared<HangingRetriever>();
  TokenCache cache(retriever);
  Context interrupted = Context::WithCancel();
  // Preset to an error so that a result the thread failed to assign does not pass for a valid one.
  Result<AccessToken> first = Error::New("not returned");
  std::thread caller([&] { first = cache.RetrieveToken(interrupted, "id", "secret"); });
  // From here on the monitor has taken the first request, so the cancellation below hits a fetch
  // under way and not a request still in the queue.
  retriever->started.wait();
  // A second caller that must not be interrupted, queued behind the fetch.
  Result<AccessToken> second = Error::New("not returned");
  std::thread patient([&] { second = cache.RetrieveToken(Context::Background(), "id", "secret"); });
  interrupted.Cancel();
  // Joined before the fetch is released: if a cancelled caller waited for its fetch, the test
  // would hang here.
  caller.join();
  EXPECT_TRUE(first.error().SameAs(ErrCanceled())) << first.error().Text();

  // Whether the second caller has queued by now does not matter, as it gets "late" from the
  // monitor or from the published copy.
  retriever->release.Cancel();
  patient.join();
  ASSERT_TRUE(second.ok()) << second.error().Text();
  EXPECT_EQ(second->TokenString, "late");
  EXPECT_EQ(retriever->fetches, 1) << "the abandoned fetch's token served the next caller";
  EXPECT_FALSE(retriever->aborted);
}

// The context is checked before the monitor is started or anything is queued, so the retriever
// must not be reached.
TEST(TokenCache, AnAlreadyCancelledCallerQueuesNothing) {
  auto retriever = std::make_shared<HangingRetriever>();
  TokenCache cache(retriever);
  Context interrupted = Context::WithCancel();
  interrupted.Cancel();
  auto token = cache.RetrieveToken(interrupted, "id", "secret");
  EXPECT_TRUE(token.error().SameAs(ErrCanceled()));
  EXPECT_EQ(retriever->fetches, 0);
}

TEST(TokenCache, DestroyingItAbortsAFetchInProgress) {
  auto retriever = std::make_shared<HangingRetriever>();
  Result<AccessToken> token = Error::New("not returned");
  {
    Context interrupted = Context::WithCancel();
    // Declared inside the block so that its destructor runs at the closing brace, with the fetch
    // still hanging.
    TokenCache cache(retriever);
    std::thread caller([&] { token = cache.RetrieveToken(interrupted, "id", "secret"); });
    retriever->started.wait();
    interrupted.Cancel();
    // The caller has to be out of the cache before it is destroyed, since it uses the cache's
    // mutex and queue until it returns.
    caller.join();
  }  // must not wait for a release that never comes
  // The destructor joins the monitor, so the flag is set by now; the test's own pointer keeps the
  // retriever alive to read it.
  EXPECT_TRUE(retriever->aborted);
  // The caller left through its own cancellation, so it reports that and not the shutdown.
  EXPECT_TRUE(token.error().SameAs(ErrCanceled()));
}

}  // namespace
}  // namespace pelko
