// Tests of the small layers: user agent, cancellation, and the body helpers.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "net/body_bytes.h"
#include "net/context_aware_http_client.h"
#include "net/user_agent_http_client.h"
#include "platform/file_stream.h"
#include "testing/fake_http_doer.h"
#include "testing/temp_dir.h"

namespace pelko {
namespace {

// The same request goes through the layer twice and starts out with a foreign User-Agent, so a
// layer that added its value instead of replacing would leave two entries in the first send and
// three in the second.
TEST(UserAgentHttpClient, SetsOneValueAlsoWhenPassedAgain) {
  auto fake = std::make_shared<FakeHttpDoer>(std::initializer_list<int>{200});
  UserAgentHttpClient ua(fake, "pelko-cli/1");
  Request req;
  req.method = "GET";
  req.url = "http://x/";
  req.header.Add("User-Agent", "other/0");
  ASSERT_TRUE(ua.Do(req).ok());
  ASSERT_TRUE(ua.Do(req).ok());
  for (const auto& r : fake->Requests()) {
    int count = 0;
    for (const auto& [k, v] : r.header.Entries()) count += k == "User-Agent" ? 1 : 0;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(r.header.Get("User-Agent"), "pelko-cli/1");
  }
}

// Runs `during` while the request is being "sent", then answers with `answer`.
class HookDoer : public HttpDoer {
 public:
  HookDoer(std::function<void()> during, FakeAnswer answer)
      : during_(std::move(during)), fake_({std::move(answer)}) {}
  Result<Response> Do(Request& req) override {
    // The hook runs before the answer is produced, so a cancellation made in it has happened by
    // the time the layer under test looks at the result.
    during_();
    return fake_.Do(req);
  }

 private:
  std::function<void()> during_;
  FakeHttpDoer fake_;
};

// The table crosses cancelled or not with success or failure below. A Result can hold a response
// and an error together, so the two are checked separately; a cancelled success must have both.
TEST(ContextAwareHttpClient, CancellationWinsOverWhatCameBack) {
  struct Case {
    const char* name;
    bool cancel;
    FakeAnswer answer;
    bool wantResponse;
    bool wantCanceled;
  };
  std::vector<Case> cases = {
      {"success stays success", false, {200, "ok", {}, {}}, true, false},
      {"error stays the error", false, {0, "", {}, Error::New("boom")}, false, false},
      {"success becomes the cancellation, with the response",
       true,
       {200, "ok", {}, {}},
       true,
       true},
      {"error becomes the cancellation", true, {0, "", {}, Error::New("boom")}, false, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Context ctx = Context::WithCancel();
    auto below = std::make_shared<HookDoer>(
        [&] {
          if (c.cancel) ctx.Cancel();
        },
        c.answer);
    ContextAwareHttpClient layer(below);
    Request req;
    // The hook cancels the test's own copy of the context, so this works only because copies share
    // one cancellation state.
    req.ctx = ctx;
    auto r = layer.Do(req);
    EXPECT_EQ(r.has_value(), c.wantResponse);
    EXPECT_EQ(r.error().SameAs(ErrCanceled()), c.wantCanceled);
    // Only the uncancelled failure keeps the error from below; in the cancelled cases the
    // cancellation has taken its place.
    if (!c.cancel && c.answer.err) {
      EXPECT_EQ(r.error().Text(), "boom");
    }
  }
}

TEST(DrainClose, TakesOverInMemoryBytesWithoutCopying) {
  auto bytes = std::make_shared<const std::string>("payload");
  auto reader = std::make_shared<BytesReader>(bytes);
  auto drained = DrainClose(reader);
  ASSERT_TRUE(drained.ok());
  // Equal addresses prove that the very same string came back, which equal contents would not.
  EXPECT_EQ(drained->get(), bytes.get());
  // A null body yields an empty string rather than a null pointer, so callers may dereference a
  // successful result without a check.
  auto none = DrainClose(nullptr);
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(**none, "");
}

TEST(DrainClose, ReadsAndClosesOtherStreams) {
  TempDir temp("pelko-drain-");
  temp.WriteFile("body", "file body");
  auto file = OpenForReading(temp.Path("body"));
  ASSERT_TRUE(file.ok());
  auto drained = DrainClose(*file);
  ASSERT_TRUE(drained.ok());
  EXPECT_EQ(**drained, "file body");
  EXPECT_FALSE((*file)->handle().valid());  // closed
}

// On a failed read the error comes back unchanged and Close is not called, so closing remains the
// caller's job.
TEST(DrainClose, ReadErrorLeavesTheStreamOpen) {
  class Failing : public ReadCloser {
   public:
    Result<size_t> Read(char*, size_t) override { return Error::New("read x: broken"); }
    Error Close() override {
      closed = true;
      return Error();
    }
    bool closed = false;
  };
  // Held by its concrete type so that the closed flag can still be read after the call.
  auto body = std::make_shared<Failing>();
  auto drained = DrainClose(body);
  ASSERT_FALSE(drained.ok());
  EXPECT_EQ(drained.error().Text(), "read x: broken");
  EXPECT_FALSE(body->closed);
}

TEST(RequestBodyBytes, PutsAReaderOverTheSameBytesBack) {
  Request req;
  req.body = std::make_shared<BytesReader>("abc");
  auto first = RequestBodyBytes(req);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(**first, "abc");
  // Taking the bytes must not use up the body: the request still reads from its start afterwards.
  EXPECT_EQ(*ReadAll(*req.body), "abc");
  auto* again = dynamic_cast<BytesReader*>(req.body.get());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Shared().get(), first->get());

  // A request without a body succeeds too and keeps its null pointer, which HasBody relies on to
  // tell that there is nothing to send.
  Request bodiless;
  ASSERT_TRUE(RequestBodyBytes(bodiless).ok());
  EXPECT_EQ(bodiless.body, nullptr);
}

}  // namespace
}  // namespace pelko
