/*
 * Checks ErrorChecker on in-memory responses, without a network. A table pairs statuses and bodies
 * with the expected error text, error type and reported status, and confirms that the body
 * survives the check. Separate tests cover the full set of problem fields and, with a body whose
 * reads fail, the two cases where the response must keep its original body: a failed read and a
 * success status.
 */
#include "net/error_checker.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelko {
namespace {

// The body is a reader over the given text, so a case can compare what is left after the check
// with what it started from.
Response WithBody(int status, std::string body) {
  Response r;
  r.statusCode = status;
  r.body = std::make_shared<BytesReader>(std::move(body));
  return r;
}

// A body whose every read fails and which records a call to Close, so a test can tell both whether
// the checker read it and whether it closed it.
class FailingBody : public ReadCloser {
 public:
  Result<size_t> Read(char*, size_t) override { return Error::New("connection reset by peer"); }
  Error Close() override {
    closed = true;
    return Error();
  }
  bool closed = false;
};

TEST(ErrorChecker, TurnsResponsesIntoServiceErrors) {
  struct Case {
    const char* name;
    int status;
    const char* body;
    bool fails;
    const char* text;
    // Whether the error must hold a DetailedErrorResponse; the text alone cannot tell it from a
    // message error.
    bool detailed;
  };
  std::vector<Case> cases = {
      {"204 with empty body passes", 204, "", false, "", false},
      {"200 with an error-shaped body passes", 200, R"({"message":"nope","status":500})", false, "",
       false},
      {"message wins", 400, R"({"message":"Bad name","status":400,"detail":"d"})", true, "Bad name",
       false},
      {"message key in any case", 401, R"({"Message":"Invalid client"})", true, "Invalid client",
       false},
      {"exact key before another case", 401, R"({"MESSAGE":"upper","message":"exact"})", true,
       "exact", false},
      {"detail of a problem", 422, R"({"status":422,"title":"Invalid","detail":"Field x"})", true,
       "Field x", true},
      {"title when detail is empty", 409, R"({"status":409,"title":"Conflict","detail":""})", true,
       "Conflict", true},
      {"empty detail and title give empty text", 422, R"({"status":422,"detail":"","title":""})",
       true, "", true},
      {"empty message and no status", 500, R"({"message":""})", true,
       "Received unexpected response with HTTP code 500", false},
      {"status zero", 400, R"({"status":0,"detail":"x"})", true,
       "Received unexpected response with HTTP code 400", false},
      {"null body", 400, "null", true, "Received unexpected response with HTTP code 400", false},
      {"array body", 400, "[1, 2]", true, "Received unexpected response with HTTP code 400", false},
      {"text body", 400, R"("text")", true, "Received unexpected response with HTTP code 400",
       false},
      {"not JSON", 502, "<html>Bad gateway</html>", true,
       "Received unexpected response with HTTP code 502", false},
      {"empty body", 404, "", true, "Received unexpected response with HTTP code 404", false},
      {"message of the wrong type falls to the problem shape", 400,
       R"({"message":5,"status":400,"detail":"from detail"})", true, "from detail", true},
      {"status of the wrong type", 400, R"({"status":"400","detail":"x"})", true,
       "Received unexpected response with HTTP code 400", false},
      {"errors that are not objects", 400, R"({"status":400,"detail":"x","errors":[1]})", true,
       "Received unexpected response with HTTP code 400", false},
      {"redirect status is an error", 302, "", true,
       "Received unexpected response with HTTP code 302", false},
  };
  ErrorChecker checker;
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Response resp = WithBody(c.status, c.body);
    Error err = checker.CheckForErrors(resp);
    // Checked apart from the text, since a problem with empty detail and title is an error whose
    // text is "".
    EXPECT_EQ(static_cast<bool>(err), c.fails);
    EXPECT_EQ(err.Text(), c.text);
    EXPECT_EQ(err.As<DetailedErrorResponse>() != nullptr, c.detailed);
    // A passing case must report 0 even when its body names a status, as the 200 response with
    // "status":500 does.
    EXPECT_EQ(HttpStatusOf(err), c.fails ? c.status : 0);
    // The body can be read again from the start.
    EXPECT_EQ(*ReadAll(*resp.body), c.body);
  }
}

TEST(ErrorChecker, DetailedErrorKeepsAllFields) {
  // "STATUS" is found only by the match that ignores case; if it were missed, Status would stay 0
  // and the unexpected-response error would come back. There is no detail, so the text is the
  // title.
  Response resp = WithBody(400, R"({
    "type": "https://pelko.example/problems/invalid-definition",
    "title": "Invalid extractor", "STATUS": 400, "instance": "/extractors/x",
    "errors": [{"moduleId": "pelko.date", "path": ["fields", 0], "argument": {"name": "n"}}]
  })");
  Error err = ErrorChecker().CheckForErrors(resp);
  const auto* d = err.As<DetailedErrorResponse>();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(err.Text(), "Invalid extractor");
  EXPECT_EQ(d->Type, "https://pelko.example/problems/invalid-definition");
  EXPECT_EQ(d->Status, 400);
  EXPECT_EQ(d->Instance, "/extractors/x");
  ASSERT_EQ(d->Errors.size(), 1u);
  EXPECT_EQ(d->Errors[0].at("moduleId"), "pelko.date");
  // Entries keep their nested JSON as sent, so the path can mix a name and the number 0.
  EXPECT_EQ(d->Errors[0].at("path")[1], 0);
  EXPECT_EQ(d->Errors[0].at("argument").at("name"), "n");
}

TEST(ErrorChecker, UnreadableBodyIsReportedAndLeftAlone) {
  auto body = std::make_shared<FailingBody>();
  Response resp;
  resp.statusCode = 500;
  resp.body = body;
  Error err = ErrorChecker().CheckForErrors(resp);
  EXPECT_EQ(err.Text(), "Unable to read from HTTP response body: connection reset by peer");
  // Compares the pointers: a replacement reader would fail here even if it held the same bytes.
  EXPECT_EQ(resp.body, body);
  EXPECT_FALSE(body->closed);
}

TEST(ErrorChecker, SuccessLeavesTheBodyUnreadForItsReader) {
  auto body = std::make_shared<FailingBody>();  // any read would fail the check
  Response resp;
  resp.statusCode = 200;
  resp.body = body;
  EXPECT_FALSE(ErrorChecker().CheckForErrors(resp));
  EXPECT_EQ(resp.body, body);
  EXPECT_FALSE(body->closed);
}

}  // namespace
}  // namespace pelko
