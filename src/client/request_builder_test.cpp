/*
 * Covers the request builder and the two escaping helpers. Builder cases send through a fake or a
 * small local sender and look at the request that arrives, including the case where none may
 * arrive. Escaping is checked with tables of input and output, and once more through the rendered
 * request line.
 */
#include "client/request_builder.h"

#include <gtest/gtest.h>

#include <vector>

#include "net/request_head.h"
#include "testing/fake_http_doer.h"

namespace pelko {
namespace {

// A body of unknown length, as an open file is.
class StreamBody : public ReadCloser {
 public:
  Result<size_t> Read(char*, size_t) override { return size_t{0}; }
  Error Close() override { return Error(); }
};

// A length of 0 stands for both no body and an empty one, while -1 marks a body whose size is not
// known in advance.
TEST(newRequest, DeclaresTheLengthOnlyForBytesInMemory) {
  struct Case {
    const char* name;
    std::shared_ptr<ReadCloser> body;
    int64_t length;
  };
  std::vector<Case> cases = {
      {"no body", nullptr, 0},
      {"bytes", std::make_shared<BytesReader>("12345"), 5},
      {"empty bytes", std::make_shared<BytesReader>(""), 0},
      {"a stream", std::make_shared<StreamBody>(), -1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fake for each case keeps the call count at one and the recorded request at index 0.
    FakeHttpDoer fake({200});
    Context ctx = Context::WithCancel();
    auto r = newRequest(ctx, "POST", "https://api.pelko.example/documents", c.body)
                 .withHeaders({{"content-type", "application/pdf"}})
                 .issue(fake);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(fake.Calls(), 1u);
    auto sent = fake.Requests()[0];
    EXPECT_EQ(sent.contentLength, c.length);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.url, "https://api.pelko.example/documents");
    // The header was given in lower case, so this also checks that names are made canonical.
    EXPECT_EQ(sent.header.Entries()[0].first, "Content-Type");
  }
}

TEST(newRequest, BindsTheContext) {
  // Reads the cancel state from the request itself, which shows that the context given to
  // newRequest travelled with it. This sender ignores the cancellation and still answers, so the
  // result is ok.
  class CapturingDoer : public HttpDoer {
   public:
    Result<Response> Do(Request& req) override {
      canceled = req.ctx.IsCanceled();
      return Response{};
    }
    bool canceled = false;
  } doer;
  Context ctx = Context::WithCancel();
  ctx.Cancel();
  ASSERT_TRUE(newRequest(ctx, "GET", "https://api.pelko.example/modules").issue(doer).ok());
  EXPECT_TRUE(doer.canceled);
}

TEST(newRequest, AUrlThatDoesNotParseSendsNothing) {
  FakeHttpDoer fake({200});
  // Port 99999 is above the maximum of 65535, so parsing fails. The error is held at once,
  // survives withHeaders, and comes out of issue with the URL quoted in its text.
  auto b = newRequest(Context::Background(), "GET", "https://api.pelko.example:99999/x");
  EXPECT_TRUE(b.err());
  auto r = b.withHeaders({{"Accept", "application/json"}}).issue(fake);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().Text().starts_with("parse \"https://api.pelko.example:99999/x\": "))
      << r.error().Text();
  EXPECT_EQ(fake.Calls(), 0u);
}

TEST(PathSegment, EncodesAllButUnreservedCharacters) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Only the exact names "." and ".." need their dots escaped; "..." and the dots in "../x" stay,
  // because neither is a dot segment once the slash is encoded. The é is two UTF-8 bytes and gives
  // two escapes.
  for (auto c : std::vector<Case>{{"invoice-v2_a.b~c", "invoice-v2_a.b~c"},
                                  {"a b/c?d#e%f&g=h", "a%20b%2Fc%3Fd%23e%25f%26g%3Dh"},
                                  {".", "%2E"},
                                  {"..", "%2E%2E"},
                                  {"...", "..."},
                                  {"../x", "..%2Fx"},
                                  {"caf\xc3\xa9", "caf%C3%A9"},
                                  {"", ""}}) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(PathSegment(c.in), c.out);
  }
}

TEST(PathSegment, KeepsTheRequestOnItsResource) {
  for (const char* name : {"..", ".", "../documents", "x?y", "a#b"}) {
    SCOPED_TRACE(name);
    Request req;
    req.method = "DELETE";
    req.url = std::string("https://api.pelko.example/classifiers/") + PathSegment(name);
    // Rendering the head shows the path as it goes on the wire, after URL handling that could have
    // resolved dots or cut at a question mark.
    auto head = RenderRequestHead(req);
    ASSERT_TRUE(head.ok());
    EXPECT_TRUE(head->starts_with("DELETE /classifiers/" + PathSegment(name) + " HTTP/1.1\r\n"))
        << *head;
  }
}

TEST(QueryValue, EncodesLikeAForm) {
  EXPECT_EQ(QueryValue("a b&c=d+e/f"), "a+b%26c%3Dd%2Be%2Ff");
  EXPECT_EQ(QueryValue("de-DE_x.y~"), "de-DE_x.y~");
}

}  // namespace
}  // namespace pelko
