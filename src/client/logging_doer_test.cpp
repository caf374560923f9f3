/*
 * Checks the traffic log at two levels: the entry formatters are called on hand-built messages and
 * compared with exact text, then a LoggingDoer runs over a fake sender and a writer that keeps its
 * writes apart. Several formatter tests read the body again afterwards, because the log looks at a
 * stream that the sender or the caller still has to read. The last tests cover numbering across
 * threads, one write per entry, and what is left in the log when a send fails.
 */
#include "client/logging_doer.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>
#include <vector>

#include "testing/fake_http_doer.h"

namespace pelko {
namespace {

// Keeps every write separately, so tests can see that one entry is one write.
class MemoryWriter : public Writer {
 public:
  Result<size_t> Write(std::string_view bytes) override {
    // Keeps the vector intact should entries ever be written from several threads at once, so that
    // a mistake in the tested locking shows up as a wrong entry and not as a corrupted test.
    std::lock_guard<std::mutex> lock(mu);
    writes.emplace_back(bytes);
    return bytes.size();
  }
  std::mutex mu;
  std::vector<std::string> writes;
};

// The head is plain text that the entry must repeat byte for byte, so tests build their expected
// string from the same variable.
Response WithHead(std::string head, std::string body) {
  Response r;
  r.statusCode = 200;
  r.head = std::move(head);
  r.body = std::make_shared<BytesReader>(std::move(body));
  return r;
}

TEST(formatRequest, WritesTheWireHeadAndReindentedJsonWithTheTokenMasked) {
  Request req;
  req.method = "POST";
  req.url = "https://api.pelko.example/read-profiles";
  req.header.Set("User-Agent", "pelko-cli/1");
  req.header.Set("Authorization", "Bearer secret-token");
  req.header.Set("Content-Type", "application/json");
  // The stray spaces, empty containers, 1.50 and the punctuation inside "s" check that
  // re-indenting changes only the space between tokens: 1.50 must not become 1.5, and the comma,
  // colon and bracket in the string must not start a new line.
  std::string body = R"( {"name":"de" ,"languages":["German", "English"],"empty":{},"list":[ ],)"
                     R"("n":1.50,"s":"a, b: [c]"} )";
  req.body = std::make_shared<BytesReader>(body);
  req.contentLength = static_cast<int64_t>(body.size());
  // The logged length is that of the body as sent, not of the longer re-indented text printed
  // below it.
  const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
  EXPECT_EQ(formatRequest(req, 1),
            "[0001 -->] POST /read-profiles HTTP/1.1\r\n"
            "Host: api.pelko.example\r\n"
            "User-Agent: pelko-cli/1\r\n" +
                length +
                "Authorization: Bearer ********\r\n"
                "Content-Type: application/json\r\n"
                "\r\n"
                "{\n"
                "  \"name\": \"de\",\n"
                "  \"languages\": [\n"
                "    \"German\",\n"
                "    \"English\"\n"
                "  ],\n"
                "  \"empty\": {},\n"
                "  \"list\": [],\n"
                "  \"n\": 1.50,\n"
                "  \"s\": \"a, b: [c]\"\n"
                "}\n"
                "\n");
  // The request must still carry the original bytes, leading space included; the indentation is
  // for the log alone.
  EXPECT_EQ(*ReadAll(*req.body), body);
}

TEST(formatRequest, MarksBodiesThatAreNotJson) {
  struct Case {
    const char* name;
    std::string body;
  };
  // The form body is no JSON, so the marker replaces it whole, and that is what keeps
  // client_secret out of the log. "{} {}" is refused because a body must be a single value. The
  // PDF text gives its length, 9 + 2 = 11, since a string built from the bare literal would end at
  // the zero byte.
  for (const auto& c : std::vector<Case>{{"form", "client_id=id&client_secret=s3cret&grant_type=x"},
                                         {"empty", ""},
                                         {"two values", "{} {}"},
                                         {"pdf", std::string("%PDF-1.7\n\x00\x01", 11)}}) {
    SCOPED_TRACE(c.name);
    Request req;
    req.method = "POST";
    req.url = "https://api.pelko.example/oauth/token";
    req.body = std::make_shared<BytesReader>(c.body);
    req.contentLength = static_cast<int64_t>(c.body.size());
    // %04d sets a least width, so 10000 is written with all five digits.
    std::string entry = formatRequest(req, 10000);
    EXPECT_TRUE(entry.starts_with("[10000 -->] POST /oauth/token HTTP/1.1\r\n")) << entry;
    EXPECT_TRUE(entry.ends_with("\r\n\r\n<binary request body>\n\n")) << entry;
    EXPECT_EQ(entry.find("s3cret"), std::string::npos);
  }
  Request bad;
  bad.method = "GET";
  bad.url = "::not a url";
  EXPECT_EQ(formatRequest(bad, 1), "");
}

TEST(formatResponse, MasksEveryAccessTokenMember) {
  std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n";
  // Names must match after unescaping and without regard to case, while the log keeps their
  // spelling. The whole value is masked, whatever its type; the "}" inside a string checks that
  // skipping the nested object does not stop at a quoted brace.
  std::string body =
      R"({"access_token":"abc","nested":{"Access_Token":{"x":[1,"}"]}},"access\u005ftoken":"esc",)"
      R"("list":[{"access_token":7}],"expires_in":60})";
  Response resp = WithHead(head, body);
  EXPECT_EQ(formatResponse(resp, 7), "[0007 <--] " + head +
                                         "{\n"
                                         "  \"access_token\": \"********\",\n"
                                         "  \"nested\": {\n"
                                         "    \"Access_Token\": \"********\"\n"
                                         "  },\n"
                                         "  \"access\\u005ftoken\": \"********\",\n"
                                         "  \"list\": [\n"
                                         "    {\n"
                                         "      \"access_token\": \"********\"\n"
                                         "    }\n"
                                         "  ],\n"
                                         "  \"expires_in\": 60\n"
                                         "}\n\n");
  // Masking touches the log only: the caller still receives the real tokens.
  EXPECT_EQ(*ReadAll(*resp.body), body);
}

TEST(formatResponse, MarksBinaryAndEmptyBodies) {
  std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\n\r\n";
  for (const std::string& body : {std::string("%PDF-1.4\n%\xe2\xe3"), std::string()}) {
    Response resp = WithHead(head, body);
    EXPECT_EQ(formatResponse(resp, 2), "[0002 <--] " + head + "<binary response body>\n\n");
    EXPECT_EQ(*ReadAll(*resp.body), body);
  }
}

// The body is well-formed and only 200,000 bytes long. At two spaces a level, the opening half
// alone would need 2 x (0 + 1 + ... + 99,999), about 10 GB of spaces, and the closing half as much
// again.
TEST(formatResponse, MarksJsonWhoseIndentationWouldExplode) {
  std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n";
  // Indented, 100,000 nested arrays would take some 20 GB.
  std::string body = std::string(100000, '[') + std::string(100000, ']');
  Response resp = WithHead(head, body);
  EXPECT_EQ(formatResponse(resp, 3), "[0003 <--] " + head + "<binary response body>\n\n");
  EXPECT_EQ(*ReadAll(*resp.body), body);
}

TEST(LoggingDoer, WritesOneEntryPerWriteWithUniqueNumbers) {
  auto fake = std::make_shared<FakeHttpDoer>(std::vector<FakeAnswer>{{200, "{\"a\":1}", {}, {}}});
  auto out = std::make_shared<MemoryWriter>();
  LoggingDoer log(fake, out);
  constexpr int kThreads = 8;
  constexpr int kEach = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        Request req;
        req.method = "GET";
        req.url = "https://api.pelko.example/documents";
        auto r = log.Do(req);
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(*ReadAll(*r->body), "{\"a\":1}");
      }
    });
  }
  // After the joins no thread writes any more, so the entries can be read without the writer's
  // lock.
  for (auto& t : threads) t.join();
  std::map<std::string, int> seen;
  for (const auto& w : out->writes) {
    ASSERT_GE(w.size(), 11u);
    std::string tag = w.substr(0, 11);  // "[0042 -->] "
    EXPECT_TRUE(w.ends_with("\n\n"));
    // The search starts at 1 to pass over the entry's own tag. Numbers end at 200 here, so any
    // second tag would also begin with "[0".
    EXPECT_EQ(w.find("[0", 1), std::string::npos) << "two entries in one write";
    ++seen[tag];
  }
  // 8 threads x 25 sends x 2 entries make 400 different tags; a number used twice would leave
  // fewer.
  EXPECT_EQ(seen.size(), 2u * kThreads * kEach);
  EXPECT_TRUE(seen.count("[0001 -->] "));
  EXPECT_TRUE(seen.count("[0200 <--] "));
}

TEST(LoggingDoer, TransportErrorLeavesOnlyTheRequestEntry) {
  auto fake = std::make_shared<FakeHttpDoer>(
      std::vector<FakeAnswer>{{0, "", {}, Error::New("Get \"u\": connection refused")}});
  auto out = std::make_shared<MemoryWriter>();
  LoggingDoer log(fake, out);
  Request req;
  req.method = "GET";
  req.url = "https://api.pelko.example/documents";
  auto r = log.Do(req);
  EXPECT_EQ(r.error().Text(), "Get \"u\": connection refused");
  // Number 1 has no response entry, as nothing came back. The assertion stops the test before
  // writes[0] could be read from an empty vector.
  ASSERT_EQ(out->writes.size(), 1u);
  EXPECT_TRUE(out->writes[0].starts_with("[0001 -->] GET /documents HTTP/1.1\r\n"));
}

}  // namespace
}  // namespace pelko
