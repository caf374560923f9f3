// The real pelko-emulator over real sockets, started and controlled through the e2e fixture.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "document_content.h"
#include "emulator_fixture.h"

namespace pelko::e2e {
namespace {

using json = nlohmann::json;

// Reads in binary mode, so the bytes match the file exactly. A missing file gives an empty string
// and no error here, which then shows up as a failed expectation in the test.
std::string ReadSample(const std::string& name) {
  std::ifstream file(std::string(PELKO_SOURCE_DIR) + "/samples/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// With exceptions turned off, a body that is not JSON gives a discarded value instead of a throw.
// The request must have got an answer, because a failed Result has no response to read the body
// from.
json Body(const httplib::Result& res) { return json::parse(res->body, nullptr, false); }

// Gives each test its own emulator process, so documents, tokens, counters and the request log do
// not carry over from one test to the next. Tests talk to the service through client_ and steer or
// inspect the emulator through control().
class EmulatorBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<std::unique_ptr<Emulator>> started = Emulator::Start();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use emulator_
    // and client_ without checking them.
    ASSERT_TRUE(started.ok()) << started.error().Text();
    emulator_ = std::move(*started);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", emulator_->port());
  }

  EmulatorControl& control() { return emulator_->control(); }

  // The form body is joined without escaping, so ids and secrets passed here must not contain
  // characters such as &, = or %.
  httplib::Result RequestToken(const std::string& id, const std::string& secret) {
    return client_->Post(
        "/oauth/token",
        "client_id=" + id + "&client_secret=" + secret + "&grant_type=client_credentials",
        "application/x-www-form-urlencoded");
  }

  // A valid bearer header for `client_`.
  httplib::Headers Authorized() {
    // Each call issues another token and is logged like any request. Tests that call this first
    // therefore find the token request at index 0 of the log and their own first request at index
    // 1.
    httplib::Result token = RequestToken("test-id", "test-secret");
    EXPECT_EQ(token->status, 200);
    return {{"Authorization", "Bearer " + Body(token)["access_token"].get<std::string>()}};
  }

  // Declared before client_, so it is destroyed after it: the client closes its connection while
  // the emulator still exists.
  std::unique_ptr<Emulator> emulator_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(EmulatorBinary, IssuesAFreshTokenPerRequestAndRefusesWrongCredentials) {
  httplib::Result first = RequestToken("test-id", "test-secret");
  httplib::Result second = RequestToken("test-id", "test-secret");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(Body(first)["expires_in"], 3600);
  EXPECT_NE(Body(first)["access_token"], Body(second)["access_token"]);

  httplib::Result wrong = RequestToken("test-id", "nope");
  EXPECT_EQ(wrong->status, 401);
  EXPECT_FALSE(Body(wrong)["message"].get<std::string>().empty());

  // The credentials are right here, so the grant type alone can cause the 400.
  httplib::Result badGrant = client_->Post(
      "/oauth/token", "client_id=test-id&client_secret=test-secret&grant_type=password",
      "application/x-www-form-urlencoded");
  EXPECT_EQ(badGrant->status, 400);

  Result<Counters> counters = control().GetCounters();
  ASSERT_TRUE(counters.ok());
  // Refused requests count too: two issued tokens, one wrong secret and one wrong grant type make
  // 4.
  EXPECT_EQ(counters->tokenRequests, 4);
}

TEST_F(EmulatorBinary, RefusesMissingBadExpiredAndRejectedTokensWithABasicBody) {
  // One token is used for the whole test, so each change from 200 to 401 and back comes from the
  // control call before it and not from a new token.
  httplib::Headers good = Authorized();
  EXPECT_EQ(client_->Get("/documents", good)->status, 200);

  struct Case {
    const char* name;
    httplib::Headers headers;
  };
  const Case cases[] = {
      {"no header", {}},
      {"not bearer", {{"Authorization", "Basic dGVzdA=="}}},
      {"empty bearer", {{"Authorization", "Bearer "}}},
      {"unknown token", {{"Authorization", "Bearer 0123"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    httplib::Result res = client_->Get("/documents", c.headers);
    EXPECT_EQ(res->status, 401);
    EXPECT_TRUE(Body(res)["message"].is_string());
  }

  // The control calls without a result return an Error that is true on failure, hence
  // ASSERT_FALSE. Rejecting is a switch: once it is turned off, the same token is accepted again.
  ASSERT_FALSE(control().RejectTokens(true));
  EXPECT_EQ(client_->Get("/documents", good)->status, 401);
  ASSERT_FALSE(control().RejectTokens(false));
  EXPECT_EQ(client_->Get("/documents", good)->status, 200);

  // Has to come after the other uses of `good`, which is refused from here on.
  ASSERT_FALSE(control().ExpireTokens());
  EXPECT_EQ(client_->Get("/documents", good)->status, 401);

  // A lifetime of 0 gives tokens that are already over.
  ASSERT_FALSE(control().SetCredentials("other", "secret", 0));
  httplib::Result zero = RequestToken("other", "secret");
  EXPECT_EQ(Body(zero)["expires_in"], 0);
  httplib::Headers expired = {
      {"Authorization", "Bearer " + Body(zero)["access_token"].get<std::string>()}};
  EXPECT_EQ(client_->Get("/documents", expired)->status, 401);
}

// The exact bodies of the token endpoint, of the bearer check and of the control calls that
// change them.
TEST_F(EmulatorBinary, AnswersTokensAndTheirControlsExactly) {
  // Bodies are compared as raw text, not as parsed JSON, so key order and spacing are checked as
  // well.
  httplib::Result issued = RequestToken("test-id", "test-secret");
  ASSERT_TRUE(issued);
  const std::string token = Body(issued)["access_token"];
  EXPECT_EQ(token.size(), 48u);
  // The token differs on each request, so it is spliced into the expected text.
  EXPECT_EQ(issued->body, R"({"access_token":")" + token +
                              R"(","token_type":"Bearer","expires_in":3600,"scope":"documents"})");

  struct Case {
    const char* method;
    const char* path;
    std::string authorization;
    const char* body;
    int status;
    const char* answer;
  };
  // Each row changes one thing. The first refused POST has valid credentials but no grant type,
  // and the token with an added "0" shows that a valid token as a mere prefix is not enough.
  const Case cases[] = {
      {"GET", "/oauth/token", "", "", 405, R"({"message":"method not allowed"})"},
      {"POST", "/oauth/token", "", "client_id=test-id&client_secret=test-secret", 400,
       R"({"message":"unsupported grant_type; use client_credentials"})"},
      {"POST", "/oauth/token", "",
       "client_id=test-id&client_secret=nope&grant_type=client_credentials", 401,
       R"({"message":"Invalid client credentials"})"},
      {"GET", "/modules", "", "", 401, R"({"message":"Missing bearer token"})"},
      {"GET", "/modules", "Bearer ", "", 401, R"({"message":"Missing bearer token"})"},
      {"GET", "/modules", "Bearer " + token + "0", "", 401,
       R"({"message":"Invalid or expired token"})"},
      {"GET", "/nowhere", "Bearer " + token, "", 404, R"({"message":"no such endpoint"})"},
      {"POST", "/_control/credentials", "", R"({"client_id":5})", 400,
       R"({"message":"client_id must be a text"})"},
      {"POST", "/_control/credentials", "", R"({"token_lifetime":"long"})", 400,
       R"({"message":"token_lifetime must be an integer"})"},
      {"POST", "/_control/credentials", "", "[]", 400,
       R"({"message":"credentials must be a JSON object"})"},
      {"POST", "/_control/tokens", "", R"({"reject":1})", 400,
       R"({"message":"reject must be true or false"})"},
      {"POST", "/_control/tokens", "", "[]", 400,
       R"({"message":"the token policy must be a JSON object"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path + " " + c.body);
    httplib::Request req;
    req.method = c.method;
    req.path = c.path;
    // An empty string sends no header at all, which is a different request from the row with
    // "Bearer " and nothing after it, although both get the same answer.
    if (!c.authorization.empty()) req.set_header("Authorization", c.authorization);
    // The control rows carry this form type too, and their bodies are still taken as JSON.
    req.set_header("Content-Type", "application/x-www-form-urlencoded");
    req.body = c.body;
    httplib::Result res = client_->send(req);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->body, c.answer);
  }
  // The refused control calls changed nothing: the token still works.
  EXPECT_EQ(client_->Get("/modules", {{"Authorization", "Bearer " + token}})->status, 200);
}

TEST_F(EmulatorBinary, CreatesListsAndDeletesDocumentsInTheServiceShape) {
  httplib::Headers auth = Authorized();
  const std::string pdf = ReadSample("invoice-03.pdf");
  httplib::Result created = client_->Post("/documents", auth, pdf, "application/octet-stream");
  ASSERT_EQ(created->status, 201);
  json document = Body(created);
  const std::string id = document["id"];
  EXPECT_FALSE(id.empty());
  json file = document["_embedded"]["files"][0];
  EXPECT_EQ(file["file_type"], "pdf");
  EXPECT_EQ(file["size"], pdf.size());
  // Size and hash are computed from the bytes the test sent, so an upload altered on the way would
  // show.
  EXPECT_EQ(file["sha256"], emulator::Sha256Hex(pdf));

  json list = Body(client_->Get("/documents", auth));
  ASSERT_EQ(list["documents"].size(), 1u);
  // The list must repeat the whole object given at creation. Both sides are parsed, so the order
  // of keys does not matter here.
  EXPECT_EQ(list["documents"][0], document);

  EXPECT_EQ(client_->Delete("/documents/" + id, auth)->status, 204);
  // Deleting twice is not silently accepted: the second call must find nothing and say so.
  httplib::Result again = client_->Delete("/documents/" + id, auth);
  EXPECT_EQ(again->status, 404);
  EXPECT_TRUE(Body(again)["message"].is_string());
  EXPECT_TRUE(Body(client_->Get("/documents", auth))["documents"].empty());
}

TEST_F(EmulatorBinary, AcceptsUploadsChunkedOrLargeUnderAnyContentType) {
  httplib::Headers auth = Authorized();
  const std::string text = ReadSample("invoice-01.txt");
  // A content provider without a length makes cpp-httplib send the body in chunks. The two writes
  // need a sample longer than 10 bytes, or the second length would wrap round.
  httplib::Result chunked = client_->Post(
      "/documents", auth,
      [&](size_t, httplib::DataSink& sink) {
        sink.write(text.data(), 10);
        sink.write(text.data() + 10, text.size() - 10);
        sink.done();
        return true;
      },
      "text/plain");
  ASSERT_EQ(chunked->status, 201);
  EXPECT_EQ(Body(chunked)["_embedded"]["files"][0]["size"], text.size());
  Result<std::vector<LoggedRequest>> log = control().RequestLog();
  ASSERT_TRUE(log.ok());
  EXPECT_EQ(log->back().Header("Transfer-Encoding"), "chunked");
  // The log holds the decoded body, without the chunk sizes around its parts.
  EXPECT_EQ(log->back().body, text);

  // libcurl labels a plain POST body as a form unless told otherwise.
  const std::string large(1 << 20, 'x');
  // cpp-httplib puts a much smaller limit on bodies labelled as forms than this 1 MiB, so the
  // first type shows that an upload is not handled as a form. The empty type covers an upload
  // without a label.
  for (const char* type : {"application/x-www-form-urlencoded", "application/octet-stream", ""}) {
    SCOPED_TRACE(type);
    httplib::Result created = client_->Post("/documents", auth, large, type);
    ASSERT_EQ(created->status, 201);
    EXPECT_EQ(Body(created)["_embedded"]["files"][0]["sha256"], emulator::Sha256Hex(large));
  }
}

// Uploads and answers share the link's rate in each direction. An
// upload that stands still for longer than a few seconds, as one connection on a congested link
// may, is still taken.
TEST_F(EmulatorBinary, ModelsASharedLinkAndWaitsForAStalledUpload) {
  httplib::Headers auth = Authorized();
  // The rates are in bytes per second, as the sums in the messages below show, and are set before
  // the timed uploads begin.
  ASSERT_TRUE(control().SetLink(400'000, 400'000).ok());
  ScriptedAnswer bigAnswer;
  bigAnswer.method = "GET";
  // The emulator has no such endpoint of its own; the scripted answer supplies the large download.
  bigAnswer.path = "/big";
  bigAnswer.body = std::string(400'000, 'd');
  bigAnswer.contentType = "application/octet-stream";
  ASSERT_TRUE(control().Script(bigAnswer).ok());
  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  std::vector<std::thread> uploads;
  std::atomic<int> created{0};
  // Each thread has its own client and so its own connection, which makes the two uploads compete
  // for the one link. The counter is atomic because both threads may raise it.
  for (int i = 0; i < 2; ++i) {
    uploads.emplace_back([&] {
      httplib::Client own("127.0.0.1", emulator_->port());
      httplib::Result r = own.Post("/documents", auth, std::string(400'000, 'u'), "text/plain");
      if (r && r->status == 201) ++created;
    });
  }
  // Both threads are joined before the first expectation, so the time covers the slower upload and
  // the count is final.
  for (auto& t : uploads) t.join();
  auto uploaded = Clock::now() - start;
  EXPECT_EQ(created, 2);
  // Together 800,000 bytes at 400,000 a second take 2 s, less 100 ms of tolerance. If each
  // connection had the full rate to itself, both would end after about 1 s and fail here.
  EXPECT_GE(uploaded, std::chrono::milliseconds(1900)) << "800 kB together at 400 kB/s";
  // The upper bound is twice the expected time, leaving room for a busy machine but not for a rate
  // halved by mistake.
  EXPECT_LT(uploaded, std::chrono::milliseconds(4000));

  start = Clock::now();
  httplib::Result big = client_->Get("/big", auth);
  auto downloaded = Clock::now() - start;
  ASSERT_TRUE(big);
  EXPECT_EQ(big->body.size(), 400'000u);
  // 400,000 bytes at 400,000 a second take 1 s, so 50 ms of tolerance remain. The uploads are over
  // by now and the download is timed alone.
  EXPECT_GE(downloaded, std::chrono::milliseconds(950)) << "400 kB at 400 kB/s";
  EXPECT_LT(downloaded, std::chrono::milliseconds(3000));

  // Takes the rates away again, so that the pause inside the next upload is its only delay.
  ASSERT_TRUE(control().SetLink(0, 0).ok());
  const std::string text = ReadSample("invoice-01.txt");
  httplib::Client patient("127.0.0.1", emulator_->port());
  // Well above the seven seconds of the stall, so the client's own timeout does not decide the
  // outcome.
  patient.set_read_timeout(std::chrono::seconds(30));
  httplib::Result stalled = patient.Post(
      "/documents", auth,
      [&](size_t, httplib::DataSink& sink) {
        sink.write(text.data(), 10);
        // Longer than cpp-httplib's default server read timeout of five seconds, so this upload
        // would be cut off under that default.
        std::this_thread::sleep_for(std::chrono::seconds(7));  // the stall on the link
        sink.write(text.data() + 10, text.size() - 10);
        sink.done();
        return true;
      },
      "text/plain");
  ASSERT_TRUE(stalled);
  ASSERT_EQ(stalled->status, 201);
  // The full size shows that the part sent after the pause was joined to the part before it.
  EXPECT_EQ(Body(stalled)["_embedded"]["files"][0]["size"], text.size());
}

TEST_F(EmulatorBinary, RefusesTheThirtyFirstDocumentButPreloadsBeyondIt) {
  httplib::Headers auth = Authorized();
  // 29 fillers leave one slot: the next upload is the thirtieth and fits, the one after it is
  // refused.
  Result<std::vector<std::string>> preloaded = control().PreloadDocuments("filler", 29);
  ASSERT_TRUE(preloaded.ok()) << preloaded.error().Text();
  EXPECT_EQ(client_->Post("/documents", auth, "thirtieth", "text/plain")->status, 201);
  httplib::Result full = client_->Post("/documents", auth, "thirty-first", "text/plain");
  EXPECT_EQ(full->status, 409);
  EXPECT_TRUE(Body(full)["message"].is_string());
  // Still 30, so the refused upload left nothing behind.
  EXPECT_EQ(Body(client_->Get("/documents", auth))["documents"].size(), 30u);

  // Deleting one document must free its slot at once, which the next upload confirms.
  ASSERT_EQ(client_->Delete("/documents/" + preloaded->front(), auth)->status, 204);
  EXPECT_EQ(client_->Post("/documents", auth, "again", "text/plain")->status, 201);

  // The account is full again with 30, yet a preload adds 2 more, since the limit binds uploads
  // and not the control interface.
  ASSERT_TRUE(control().PreloadDocuments("more", 2).ok());
  Result<Counters> counters = control().GetCounters();
  ASSERT_TRUE(counters.ok());
  EXPECT_EQ(counters->documentsHeld, 32);
  EXPECT_EQ(counters->documentsHeldMax, 32);
}

TEST_F(EmulatorBinary, ReadsOnlyAfterAReadWasStartedInTheAcceptedForm) {
  httplib::Headers auth = Authorized();
  const std::string text = ReadSample("letter-01.txt");
  const std::string id = Body(client_->Post("/documents", auth, text, "text/plain"))["id"];
  const std::string reads = "/documents/" + id + "/reads";
  httplib::Headers plain = auth;
  plain.emplace("Accept", "text/plain");

  // The document exists, so the 409 comes from the missing read and not from the id.
  EXPECT_EQ(client_->Get(reads, plain)->status, 409);
  EXPECT_EQ(client_->Put(reads, auth, R"({"read_profile": "nope"})", "application/json")->status,
            404);
  // An empty body starts a read without a profile. The GET requests below rely on it.
  ASSERT_EQ(client_->Put(reads, auth, "", "")->status, 204);

  httplib::Result asText = client_->Get(reads, plain);
  EXPECT_EQ(asText->status, 200);
  // For a text file the read result is the upload itself, byte for byte.
  EXPECT_EQ(asText->body, text);

  struct Case {
    const char* accept;
    const char* prefix;
  };
  // Only the leading signature of each format is checked, as the PDF and the ZIP are built by the
  // emulator and their full bytes are not fixed here.
  const Case cases[] = {{"application/pdf", "%PDF-"},
                        {"application/vnd.kavlen.resultformats.read+zip", "PK\x03\x04"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accept);
    httplib::Headers headers = auth;
    headers.emplace("Accept", c.accept);
    httplib::Result res = client_->Get(reads, headers);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), c.accept);
    // rfind with position 0 looks at the start only, so it tests for a prefix without searching
    // the whole body.
    EXPECT_EQ(res->body.rfind(c.prefix, 0), 0u);
  }
  // The read was started and is valid, yet an unknown profile in the query still refuses the
  // result.
  EXPECT_EQ(client_->Get(reads + "?read-profile=nope", plain)->status, 404);
}

TEST_F(EmulatorBinary, ClassifiesExtractsAndRedactsWithThePreloadedResources) {
  httplib::Headers auth = Authorized();
  const std::string id =
      Body(client_->Post("/documents", auth, ReadSample("invoice-01.txt"), "text/plain"))["id"];
  const std::string doc = "/documents/" + id;

  // Classifying needs no read beforehand, and neither do the extraction and redaction below: this
  // test never starts one.
  json classified = Body(client_->Post(doc + "/classify/doctypes", auth, "", ""));
  EXPECT_EQ(classified["classification_results"]["document_type"], "Invoice");
  EXPECT_EQ(client_->Post(doc + "/classify/nope", auth, "", "")->status, 404);

  httplib::Headers data = auth;
  data.emplace("Accept", "application/vnd.kavlen.resultformats.extractdata+json");
  json extracted = Body(client_->Post(doc + "/extract/invoices", data, "", ""));
  // The results follow the order of the extractor's fields, whose first one is the invoice number.
  EXPECT_EQ(extracted["field_results"][0]["field_name"], "Invoice Number");
  EXPECT_EQ(client_->Post(doc + "/extract/nope", data, "", "")->status, 404);

  // The same extraction endpoint gives two forms, chosen by Accept: `data` asks for the field
  // values, `marks` for areas to redact.
  httplib::Headers marks = auth;
  marks.emplace("Accept", "application/vnd.kavlen.requestformats.redact+json");
  httplib::Result forRedaction = client_->Post(doc + "/extract/invoices", marks, "", "");
  ASSERT_EQ(forRedaction->status, 200);
  // An empty list would also be a valid redaction request, so this makes sure that the step below
  // really has marks to apply.
  EXPECT_FALSE(Body(forRedaction)["marks"].empty());

  // The extraction's answer is posted back unchanged, so this fails if the two formats drift
  // apart.
  httplib::Result redacted =
      client_->Post(doc + "/redact", auth, forRedaction->body, "application/json");
  EXPECT_EQ(redacted->status, 200);
  EXPECT_EQ(redacted->get_header_value("Content-Type"), "application/pdf");
  EXPECT_EQ(redacted->body.rfind("%PDF-", 0), 0u);
  // A valid JSON object, but without the list of marks that the endpoint requires.
  EXPECT_EQ(client_->Post(doc + "/redact", auth, "{}", "application/json")->status, 400);
}

TEST_F(EmulatorBinary, AnEncodedSlashAddressesExactlyTheNamedResource) {
  httplib::Headers auth = Authorized();
  // The path must be split at its slashes before the segments are decoded. Decoding first would
  // turn this into the samples route of a classifier "a".
  ASSERT_EQ(client_->Post("/classifiers/a%2Fsamples", auth, "", "")->status, 201);
  json list = Body(client_->Get("/classifiers", auth));
  // New classifiers go to the end of the list, behind the preloaded one.
  EXPECT_EQ(list["classifiers"].back()["name"], "a/samples");
  // The same name unencoded is the samples route of a classifier "a", which does not exist.
  EXPECT_EQ(client_->Post("/classifiers/a/samples", auth, "PK", "application/zip")->status, 404);
  EXPECT_EQ(client_->Delete("/classifiers/a%2Fsamples", auth)->status, 204);

  Result<std::vector<LoggedRequest>> log = control().RequestLog();
  ASSERT_TRUE(log.ok());
  // Index 0 is the token request. The log keeps the path as it was sent, still encoded, so tests
  // can tell the two spellings apart.
  EXPECT_EQ((*log)[1].path, "/classifiers/a%2Fsamples");
}

TEST_F(EmulatorBinary, RefusesABrokenExtractorTemplateWithProblemDetails) {
  httplib::Headers auth = Authorized();
  // Both modules are wrong in different ways: the first lacks its "header" argument, the second
  // has an unknown id. All the errors are reported at once, in the order of the modules.
  httplib::Result refused = client_->Post(
      "/extractors/mine", auth,
      R"({"modules": [{"id": "csv-fields", "arguments": {"delimiter": ","}}, {"id": "nope"}]})",
      "application/json");
  ASSERT_EQ(refused->status, 400);
  json problem = Body(refused);
  EXPECT_EQ(problem["status"], 400);
  EXPECT_EQ(problem["detail"], "The extractor definition has 2 error(s).");
  ASSERT_EQ(problem["errors"].size(), 2u);
  EXPECT_EQ(problem["errors"][0]["module_id"], "csv-fields");
  EXPECT_EQ(problem["errors"][0]["argument_name"], "header");
  EXPECT_EQ(problem["errors"][1]["module_id"], "nope");

  // The same name is now accepted, which shows that the refused template did not reserve it.
  EXPECT_EQ(
      client_
          ->Post("/extractors/mine", auth, R"({"modules": [{"id": "dates"}]})", "application/json")
          ->status,
      201);
  // The name is taken by now, so the answer is 409 even though this definition comes in another
  // format.
  EXPECT_EQ(
      client_->Post("/extractors/mine", auth, "raw bytes", "application/octet-stream")->status,
      409);
  json extractors = Body(client_->Get("/extractors", auth));
  // The preloaded extractor stays first and the refused attempt left no second "mine".
  EXPECT_EQ(extractors, json::parse(R"({"extractors": [{"name": "invoices"}, {"name": "mine"}]})"));
}

TEST_F(EmulatorBinary, ManagesReadProfilesIgnoringCase) {
  httplib::Headers auth = Authorized();
  EXPECT_EQ(client_
                ->Post("/read-profiles/Multi", auth, R"({"languages": ["eng", "deu"]})",
                       "application/json")
                ->status,
            201);
  // "multi" collides with "Multi", since names of read profiles are compared without regard to
  // case.
  EXPECT_EQ(
      client_->Post("/read-profiles/multi", auth, R"({"languages": ["eng"]})", "application/json")
          ->status,
      409);
  EXPECT_EQ(
      client_->Post("/read-profiles/x", auth, R"({"languages": []})", "application/json")->status,
      400);
  // The list keeps the spelling used at creation, and the two refused requests added nothing to
  // it.
  EXPECT_EQ(Body(client_->Get("/read-profiles", auth)),
            json::parse(R"({"read-profiles": [{"name": "Multi", "languages": ["eng", "deu"]}]})"));
  EXPECT_EQ(client_->Delete("/read-profiles/MULTI", auth)->status, 204);
  // The second delete finds nothing, so the first one removed "Multi" although the case differed.
  EXPECT_EQ(client_->Delete("/read-profiles/MULTI", auth)->status, 404);
}

// The exact answers (status, type and body) of the endpoints of classifiers, extractors and read
// profiles, and of the document endpoints that name them, in one table run in order on one
// account.
TEST_F(EmulatorBinary, AnswersTheNamedResourcesExactly) {
  httplib::Headers auth = Authorized();
  // Uploads get generated ids, so the document is preloaded under a fixed one that the constant
  // paths in the table can name.
  ASSERT_TRUE(control().Preload({{"documents", {{{"id", "doc"}, {"content", "hi"}}}}}).ok());
  constexpr char kJson[] = "application/json";
  constexpr char kProblem[] = "application/problem+json";
  constexpr char kZip[] = "application/vnd.kavlen.classifier+zip";
  constexpr char kExtractData[] = "application/vnd.kavlen.resultformats.extractdata+json";
  // One request and its exact answer. An empty contentType sends no such header, and an empty
  // answerType expects none in the reply.
  struct Step {
    const char* method;
    const char* path;
    const char* contentType;
    const char* body;
    int status;
    const char* answerType;
    const char* answer;
  };
  // The order matters, because later rows build on earlier ones: "up" and "Up" are created,
  // listed, trained and then "Up" is deleted. Names of classifiers and extractors respect case, so
  // "UP" is not found while both others exist. Read profiles ignore it, so "latin" finds "Latin"
  // and "LATIN" is a duplicate.
  const Step steps[] = {
      {"PUT", "/classifiers", kJson, "{}", 405, kJson, R"({"message":"method not allowed"})"},
      {"GET", "/classifiers/doctypes", "", "", 405, kJson, R"({"message":"method not allowed"})"},
      {"GET", "/classifiers/a/b", "", "", 404, kJson, R"({"message":"no such endpoint"})"},
      {"POST", "/classifiers/", "", "", 400, kJson, R"({"message":"a classifier needs a name"})"},
      {"POST", "/classifiers/doctypes", "", "", 409, kJson,
       R"({"message":"classifier 'doctypes' already exists"})"},
      {"POST", "/classifiers/up", kZip, "zip", 400, kJson,
       R"({"message":"the classifier file is not a ZIP archive"})"},
      {"POST", "/classifiers/up", kZip, "PK\3\4", 201, "", ""},
      {"POST", "/classifiers/Up", "", "", 201, "", ""},
      {"GET", "/classifiers", "", "", 200, kJson,
       R"({"classifiers":[{"name":"doctypes"},{"name":"up"},{"name":"Up"}]})"},
      {"GET", "/classifiers/up/samples", "", "", 405, kJson, R"({"message":"method not allowed"})"},
      {"POST", "/classifiers/nope/samples", "application/zip", "PK", 404, kJson,
       R"({"message":"classifier 'nope' not found"})"},
      {"POST", "/classifiers/up/samples", "text/plain", "PK", 415, kJson,
       R"({"message":"training samples must be sent as application/zip"})"},
      {"POST", "/classifiers/up/samples", "application/zip", "zip", 400, kProblem,
       R"({"type":"/problems/invalid-samples","title":"Invalid training samples","status":400,)"
       R"("detail":"The samples archive is not a ZIP file.","instance":"/classifiers/up/samples",)"
       R"("errors":[]})"},
      {"POST", "/classifiers/Up/samples", "application/zip; charset=x", "PK", 204, "", ""},
      {"POST", "/documents/doc/classify/UP", "", "", 404, kJson,
       R"({"message":"classifier 'UP' not found"})"},
      {"DELETE", "/classifiers/Up", "", "", 204, "", ""},
      {"DELETE", "/classifiers/Up", "", "", 404, kJson,
       R"({"message":"classifier 'Up' not found"})"},

      {"PATCH", "/extractors", kJson, "{}", 405, kJson, R"({"message":"method not allowed"})"},
      {"GET", "/extractors/invoices", "", "", 405, kJson, R"({"message":"method not allowed"})"},
      {"GET", "/extractors/a/samples", "", "", 404, kJson, R"({"message":"no such endpoint"})"},
      {"POST", "/extractors/", "text/plain", "x", 400, kJson,
       R"({"message":"an extractor needs a name"})"},
      {"POST", "/extractors/raw", "application/octet-stream", "", 400, kJson,
       R"({"message":"the extractor definition is empty"})"},
      {"POST", "/extractors/bad", kJson, "{", 400, kProblem,
       R"({"type":"/problems/invalid-extractor-definition","title":"Invalid extractor definition",)"
       R"("status":400,"detail":"The template is not valid JSON.","instance":"/extractors/bad",)"
       R"("errors":[]})"},
      {"POST", "/extractors/invoices", "text/plain", "x", 409, kJson,
       R"({"message":"extractor 'invoices' already exists"})"},
      {"POST", "/extractors/Invoices", "text/plain", "x", 201, "", ""},
      {"GET", "/extractors", "", "", 200, kJson,
       R"({"extractors":[{"name":"invoices"},{"name":"Invoices"}]})"},
      {"POST", "/documents/doc/extract/INVOICES", "", "", 404, kJson,
       R"({"message":"extractor 'INVOICES' not found"})"},
      {"DELETE", "/extractors/nope", "", "", 404, kJson,
       R"({"message":"extractor 'nope' not found"})"},
      {"DELETE", "/extractors/Invoices", "", "", 204, "", ""},

      {"PUT", "/read-profiles", kJson, "{}", 405, kJson, R"({"message":"method not allowed"})"},
      {"GET", "/read-profiles/p", "", "", 405, kJson, R"({"message":"method not allowed"})"},
      {"GET", "/read-profiles/a/b", "", "", 404, kJson, R"({"message":"no such endpoint"})"},
      {"POST", "/read-profiles/", kJson, R"({"languages":["eng"]})", 400, kJson,
       R"({"message":"a read profile needs a name"})"},
      {"POST", "/read-profiles/p", kJson, "[]", 400, kJson,
       R"({"message":"the read profile is not a JSON object"})"},
      {"POST", "/read-profiles/p", kJson, "{}", 400, kJson,
       R"({"message":"languages must be a non-empty list"})"},
      {"POST", "/read-profiles/p", kJson, R"({"languages":["eng",""]})", 400, kJson,
       R"({"message":"languages must hold non-empty texts"})"},
      {"POST", "/read-profiles/Latin", kJson, R"({"languages":["lat","ita"]})", 201, "", ""},
      {"POST", "/read-profiles/LATIN", kJson, R"({"languages":["lat"]})", 409, kJson,
       R"({"message":"read profile 'LATIN' already exists"})"},
      {"GET", "/read-profiles", "", "", 200, kJson,
       R"({"read-profiles":[{"name":"Latin","languages":["lat","ita"]}]})"},
      {"PUT", "/documents/doc/reads", kJson, R"({"read_profile":"greek"})", 404, kJson,
       R"({"message":"read profile 'greek' not found"})"},
      {"PUT", "/documents/doc/reads", kJson, R"({"read_profile":"latin"})", 204, "", ""},
      {"GET", "/documents/doc/reads?read-profile=latin", "", "", 200, "text/plain; charset=utf-8",
       "hi"},
      {"GET", "/documents/doc/reads?read-profile=gr%20eek", "", "", 404, kJson,
       R"({"message":"read profile 'gr eek' not found"})"},
      {"POST", "/documents/nope/classify/doctypes", "", "", 404, kJson,
       R"({"message":"document 'nope' not found"})"},
      {"DELETE", "/read-profiles/latIN", "", "", 204, "", ""},
      {"DELETE", "/read-profiles/latin", "", "", 404, kJson,
       R"({"message":"read profile 'latin' not found"})"},
      {"GET", "/read-profiles", "", "", 200, kJson, R"({"read-profiles":[]})"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.method) + " " + step.path);
    httplib::Request req;
    req.method = step.method;
    req.path = step.path;
    req.headers = auth;
    if (*step.contentType != '\0') req.set_header("Content-Type", step.contentType);
    // The extraction row expects 404 for its extractor, which is settled before Accept is looked
    // at, so this header does not affect that answer.
    if (std::string(step.path).find("/extract/") != std::string::npos) {
      req.set_header("Accept", kExtractData);
    }
    req.body = step.body;
    httplib::Result res = client_->send(req);
    // Fatal, because the rows after a lost answer would start from an unknown state.
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, step.status);
    // An absent header reads as an empty string, which is what the rows with 201 and 204 expect.
    EXPECT_EQ(res->get_header_value("Content-Type"), step.answerType);
    EXPECT_EQ(res->body, step.answer);
  }
}

// A preload of each kind shows in the state exactly; a refused preload names the first kind it
// refuses and changes nothing.
TEST_F(EmulatorBinary, PreloadsEveryKindAndShowsTheAccountExactly) {
  // A plain client is used so that malformed preloads can be sent and the raw answers compared.
  httplib::Client controlClient("127.0.0.1", emulator_->port());
  auto preload = [&](const std::string& body) {
    return controlClient.Post("/_control/preload", body, "application/json");
  };
  struct Refusal {
    const char* preload;
    const char* answer;
  };
  // The third, fourth and fifth rows fix the order of checking: extractors come before read
  // profiles, and those before classifiers. The faulty classifier is in all three but is named
  // only once the other kinds are in order. The last row shows a template's own errors passed on
  // as text.
  const Refusal refusals[] = {
      {R"([])", R"({"message":"the preload must be a JSON object"})"},
      {R"({"documents":[{"content":1}]})",
       R"({"message":"documents take {\"id\", \"content\", \"count\"}"})"},
      {R"({"classifiers":[1],"read_profiles":[{"name":"x"}],"extractors":[2]})",
       R"({"message":"extractors take names or {\"name\", \"template\"}"})"},
      {R"({"classifiers":[1],"read_profiles":[{"name":"x"}]})",
       R"({"message":"read_profiles take {\"name\", \"languages\": [texts]}"})"},
      {R"({"classifiers":[1],"extractors":["fine"]})", R"({"message":"classifiers take names"})"},
      {R"({"extractors":[{"name":"t","template":{"modules":[{"id":"nope"}]}}]})",
       R"({"message":"template: [{\"module_id\":\"nope\",\"messages\":[\"Module not found.\"],)"
       R"(\"path\":\"modules[0].id\"}]"})"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.preload);
    httplib::Result res = preload(r.preload);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    EXPECT_EQ(res->body, r.answer);
  }
  ASSERT_EQ(preload(R"({"documents":[{"id":"d","content":"a"}]})")->status, 200);
  // The document id is taken while the classifier is new and valid. The classifier must stay out
  // all the same, which the state below confirms.
  httplib::Result again = preload(R"({"documents":[{"id":"d"}],"classifiers":["kept-out"]})");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 409);
  EXPECT_EQ(again->body, R"({"message":"document 'd' exists"})");
  json unchanged = Body(controlClient.Get("/_control/state"));
  // One document only, so neither the malformed preloads nor the conflicting one left anything.
  // "fine" from the refused list is missing from the extractors as well.
  EXPECT_EQ(unchanged["documents"].size(), 1u);
  EXPECT_EQ(unchanged["classifiers"], json::parse(R"([{"name":"doctypes","trained":true}])"));
  EXPECT_EQ(unchanged["extractors"].size(), 1u);
  EXPECT_TRUE(unchanged["read_profiles"].empty());
  // Empties the account, so the exact state compared below holds only what the next preload adds
  // to the defaults.
  ASSERT_EQ(controlClient.Post("/_control/reset", "{}", "application/json")->status, 200);

  // With a count of 2, the id "n" becomes "n-1" and "n-2". The preload repeats "doctypes" and
  // "invoices", which exist by default, and gives "P" and "p", which differ only in case. None of
  // them may show up twice in the state, and "P" keeps its own language.
  httplib::Result loaded = preload(
      R"({"documents":[{"id":"n","content":"hi","count":2}],"classifiers":["doctypes","c"],)"
      R"("extractors":["invoices",{"name":"dates","template":{"modules":[{"id":"dates"}]}}],)"
      R"("read_profiles":[{"name":"P","languages":["eng"]},{"name":"p","languages":["deu"]}]})");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->body, R"({"documents":["n-1","n-2"]})");
  // Called for its effect alone: it issues the one token that tokens_issued counts below.
  Authorized();
  httplib::Result state = controlClient.Get("/_control/state");
  ASSERT_TRUE(state);
  const std::string hi = emulator::Sha256Hex("hi");
  // The part two document entries share. It starts with the quote that ends the id, so that "n-1"
  // or "n-2" can be put in front of it.
  const std::string document = R"(","file_type":"txt","size":2,"sha256":")" + hi +
                               R"(","read_started":false,"read_profile":""})";
  // Compared as raw text, which fixes the order of the keys and of the entries in each list.
  EXPECT_EQ(
      state->body,
      R"({"documents":[{"id":"n-1)" + document + R"(,{"id":"n-2)" + document +
          R"(],"classifiers":[{"name":"doctypes","trained":true},{"name":"c","trained":true}],)"
          R"("extractors":[{"name":"invoices","fields":["Invoice Number","Invoice Date",)"
          R"("Supplier","Total Amount","Line Amount","Line Items"]},)"
          R"({"name":"dates","fields":["Date"]}],)"
          R"("read_profiles":[{"name":"P","languages":["eng"]}],)"
          R"("tokens_issued":1,"client_id":"test-id","token_lifetime":3600})");
}

TEST_F(EmulatorBinary, ScriptedAnswersComeFirstAndRunOut) {
  httplib::Headers auth = Authorized();
  ScriptedAnswer busy;
  busy.method = "GET";
  // The trailing star matches the rest of the path, so this covers /documents.
  busy.path = "/doc*";
  // The script is used up after two matches, so the third GET below reaches the real endpoint.
  busy.times = 2;
  busy.status = 503;
  busy.body = json{{"message", "busy"}};
  busy.headers = {{"Retry-After", "1"}};
  ASSERT_FALSE(control().Script(busy));

  for (int i = 0; i < 2; ++i) {
    httplib::Result res = client_->Get("/documents", auth);
    EXPECT_EQ(res->status, 503);
    EXPECT_EQ(Body(res)["message"], "busy");
    EXPECT_EQ(res->get_header_value("Retry-After"), "1");
  }
  EXPECT_EQ(client_->Get("/documents", auth)->status, 200);
  EXPECT_EQ(client_->Post("/documents", auth, "x", "text/plain")->status, 201);  // other method

  ScriptedAnswer drop;
  drop.path = "/documents";
  drop.action = ScriptedAnswer::Action::kDrop;
  ASSERT_FALSE(control().Script(drop));
  httplib::Result dropped = client_->Get("/documents", auth);
  // The connection ends without a response, so the Result is empty and has no status to look at.
  EXPECT_FALSE(dropped);

  Result<std::vector<LoggedRequest>> log = control().RequestLog();
  ASSERT_TRUE(log.ok());
  // Index 0 is the token request and index 1 the first scripted 503: scripted answers are logged
  // like real ones.
  EXPECT_EQ((*log)[1].status, 503);
  EXPECT_TRUE(log->back().dropped);
  // Nothing was sent, so the log has 0 for the status. A request that is served first and dropped
  // afterwards keeps its real status instead.
  EXPECT_EQ(log->back().status, 0);
  Result<Counters> counters = control().GetCounters();
  // Two busy answers, one served and one dropped make 4. The POST belongs to another route.
  EXPECT_EQ(counters->Route("GET /documents"), 4);
}

TEST_F(EmulatorBinary, LosesTheAnswerOfADocumentItMade) {
  httplib::Headers auth = Authorized();
  ScriptedAnswer dropped;
  dropped.method = "POST";
  dropped.path = "/documents";
  dropped.action = ScriptedAnswer::Action::kServeThenDrop;
  ASSERT_FALSE(control().Script(dropped));
  // The client cannot tell this from an upload that never arrived. One that simply tried again
  // would create a second document.
  EXPECT_FALSE(client_->Post("/documents", auth, "lost", "text/plain"));
  ASSERT_EQ(Body(client_->Get("/documents", auth))["documents"].size(), 1u) << "made all the same";

  // Copied from the first script, so method and path stay the same and only the action and the
  // delay change.
  ScriptedAnswer late = dropped;
  late.action = ScriptedAnswer::Action::kServeLate;
  late.lateMs = 300;
  ASSERT_FALSE(control().Script(late));
  auto start = std::chrono::steady_clock::now();
  httplib::Result answered = client_->Post("/documents", auth, "late", "text/plain");
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 201);
  // The clock is read after the answer has arrived, so the request must have taken at least the
  // scripted 300 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));

  Result<std::vector<LoggedRequest>> log = control().RequestLog();
  ASSERT_TRUE(log.ok());
  std::vector<LoggedRequest> uploads;
  // The log also holds the token request and the GET, so the two uploads are picked out first.
  for (const LoggedRequest& r : *log) {
    if (r.method == "POST" && r.path == "/documents") uploads.push_back(r);
  }
  ASSERT_EQ(uploads.size(), 2u);
  // Status 201 together with `dropped` records that the document was made and its answer lost. The
  // late upload has the same status without the flag.
  EXPECT_EQ(uploads[0].status, 201);
  EXPECT_TRUE(uploads[0].dropped);
  EXPECT_EQ(uploads[1].status, 201);
  EXPECT_FALSE(uploads[1].dropped);
}

TEST_F(EmulatorBinary, HangsUntilReleasedAndServesThirtyTwoClientsAtOnce) {
  httplib::Headers auth = Authorized();
  ScriptedAnswer hang;
  hang.path = "/modules";
  // One use for each of the 32 clients, so none of them gets the normal answer.
  hang.times = 32;
  hang.action = ScriptedAnswer::Action::kHang;
  ASSERT_FALSE(control().Script(hang));

  std::vector<std::thread> clients;
  std::atomic<int> unanswered{0};
  for (int i = 0; i < 32; ++i) {
    clients.emplace_back([&] {
      // A client for each thread gives 32 separate connections, which have to be served at the
      // same time.
      httplib::Client own("127.0.0.1", emulator_->port());
      // Long enough for all the clients to arrive and be released, so that a timeout in the client
      // does not end a request early.
      own.set_read_timeout(std::chrono::seconds(30));
      if (!own.Get("/modules", auth)) ++unanswered;
    });
  }
  // Releasing before all the requests have arrived would miss the later ones, so the test waits
  // until 32 are in flight.
  Result<Counters> busy =
      control().WaitForCounters([](const Counters& c) { return c.inFlight == 32; });
  // Not fatal, so that after a failed wait the release and the joins below still run.
  EXPECT_TRUE(busy.ok()) << busy.error().Text();
  ASSERT_FALSE(control().Release());
  for (std::thread& t : clients) t.join();
  // A released request ends without an answer, so every client must count itself here.
  EXPECT_EQ(unanswered, 32);
  Result<Counters> after = control().GetCounters();
  // The maximum keeps the peak of 32, while the current number has gone back to 0.
  EXPECT_EQ(after->inFlightMax, 32);
  EXPECT_EQ(after->inFlight, 0);
}

TEST_F(EmulatorBinary, CountsConnectionsNotRequests) {
  // Clears what starting the emulator may have counted, so the exact numbers below begin at zero.
  ASSERT_FALSE(control().Reset());
  httplib::Client keepAlive("127.0.0.1", emulator_->port());
  keepAlive.set_keep_alive(true);
  // Three requests share one kept connection. No token is sent, so they get 401, and refused
  // requests are counted like others.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(keepAlive.Get("/modules")->status, 401);
  // A temporary client for each request opens a new connection each time, which adds two.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(httplib::Client("127.0.0.1", emulator_->port()).Get("/modules")->status, 401);
  Result<Counters> counters = control().GetCounters();
  ASSERT_TRUE(counters.ok());
  // 3 + 2 requests. Control requests such as Reset are left out of this number.
  EXPECT_EQ(counters->requestsTotal, 5);
  // One kept connection and two short ones.
  EXPECT_EQ(counters->serviceConnections, 3);
  // The three service connections and the control request that read the counters.
  EXPECT_EQ(counters->connectionsAccepted, 4);
}

// cpp-httplib alone would wait for the connection to close before answering a bodiless DELETE
// sent without Content-Length, as libcurl sends it.
TEST_F(EmulatorBinary, AnswersABodilessDeleteAtOnceOnAKeptConnection) {
  // A raw socket controls every byte sent, as an HTTP client might add a Content-Length or other
  // headers of its own.
  int sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(emulator_->port()));
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  ASSERT_EQ(connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // HTTP/1.1 without "Connection: close" keeps the connection open, so the server gets no end of
  // stream to tell it that the request is over.
  const std::string request = "DELETE /documents/x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ASSERT_EQ(write(sock, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  // Waits with a limit while the socket is still open, so a server that waits for the close fails
  // here instead of blocking the test.
  pollfd p{sock, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1) << "no answer within 2 s";
  char buffer[256] = {};
  // One byte less than the zeroed buffer, so the text stays terminated. A single read is enough
  // for the status line.
  ASSERT_GT(read(sock, buffer, sizeof buffer - 1), 0);
  close(sock);
  // No token was sent, hence 401. Any prompt answer proves the point, so the document need not
  // exist.
  EXPECT_EQ(std::string(buffer).rfind("HTTP/1.1 401", 0), 0u) << buffer;
  Result<std::vector<LoggedRequest>> log = control().RequestLog();
  ASSERT_TRUE(log.ok());
  // Confirms that the request really arrived without the header, which is the case under test.
  EXPECT_FALSE(log->back().Header("Content-Length").has_value());
}

TEST_F(EmulatorBinary, FaultRatesAreRepeatableWithASeed) {
  // Notes each of 20 requests as one character: x for no answer, 5 for a 503, and a dot for
  // anything else. Without a fault that is the 401 for the missing token.
  auto statuses = [&] {
    std::string seen;
    for (int i = 0; i < 20; ++i) {
      httplib::Result res = client_->Get("/modules");
      seen += !res ? 'x' : res->status == 503 ? '5' : '.';
    }
    return seen;
  };
  ASSERT_FALSE(control().SetFaults(40, 20, 7));
  std::string first = statuses();
  // Setting the faults again with the same seed restarts the sequence. Without this call the
  // second run would go on where the first one ended.
  ASSERT_FALSE(control().SetFaults(40, 20, 7));
  EXPECT_EQ(statuses(), first);
  // Two equal runs would prove little if they held a single outcome, so each kind has to occur at
  // least once.
  EXPECT_NE(first.find('5'), std::string::npos);
  EXPECT_NE(first.find('x'), std::string::npos);
  EXPECT_NE(first.find('.'), std::string::npos);

  ASSERT_FALSE(control().Reset());
  // Reset also ends the faults, so all twenty requests get their normal answer.
  EXPECT_EQ(statuses(), std::string(20, '.'));
}

TEST_F(EmulatorBinary, StopsWithStatusZeroAndKeepsItsPortExclusive) {
  // Starts a second emulator on the port in use. std::system waits for it to end, so it has to
  // give up by itself, and its output is discarded.
  std::string command = std::string(PELKO_EMULATOR_PATH) + " --port " +
                        std::to_string(emulator_->port()) + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  // std::system returns a wait status, not the exit code, so it has to be taken apart: the program
  // must have exited by itself with 3.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
  // The first emulator must have survived the attempt and still stop without an error.
  Error stopped = emulator_->Stop();
  EXPECT_FALSE(stopped) << stopped.Text();
}

// A stop signal right after the "listening on" line, before the accept loop may have started,
// must still end the emulator with status 0.
TEST(EmulatorProcess, StopsOnSigtermRightAfterStarting) {
  // The outcome depends on timing, so several rounds give a start that loses the race more chances
  // to show.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe, and its copy of the reading end is closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // posix_spawn takes arguments as char*, so the path is copied into a writable array.
    char path[] = PELKO_EMULATOR_PATH;
    char* argv[] = {path, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, path, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Once the parent has closed its writing end, a child that dies without output makes the read
    // below return 0 instead of blocking for ever.
    close(out[1]);
    char first = 0;
    // One byte is enough: reading the full line would give the emulator more time and widen the
    // gap that this test wants narrow.
    ASSERT_EQ(read(out[0], &first, 1), 1);  // the first byte of "listening on"
    kill(pid, SIGTERM);
    // The child has not been waited for yet, so its pid stays valid even if it has already ended.
    // The descriptor becomes readable when the process ends, which allows a wait with a time limit
    // that waitpid lacks.
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    ASSERT_GE(pidfd, 0);
    pollfd p{pidfd, POLLIN, 0};
    int ended = poll(&p, 1, 10000);
    close(pidfd);
    close(out[0]);
    // Without this, the waitpid below would block for ever on a child that ignored the signal.
    if (ended != 1) kill(pid, SIGKILL);
    int status = 0;
    // Collects the child before the fatal assertion, so a failed round leaves no process behind.
    waitpid(pid, &status, 0);
    ASSERT_EQ(ended, 1) << "still running 10 s after SIGTERM";
    // A process killed by SIGTERM would fail WIFEXITED, so the emulator has to handle the signal
    // and exit by itself.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

TEST(EmulatorTls, ServesHttpsWithTheTestCertificate) {
  Result<std::unique_ptr<Emulator>> started = Emulator::Start({0, true, {}});
  ASSERT_TRUE(started.ok()) << started.error().Text();
  Result<TestCertificates> certificates = EnsureTestCertificates();
  ASSERT_TRUE(certificates.ok());
  httplib::SSLClient client("127.0.0.1", (*started)->port());
  // Trusts the test authority and turns verification on, so the request succeeds only if the
  // server's certificate was issued by that authority and is valid for 127.0.0.1.
  client.set_ca_cert_path(certificates->caFile.c_str());
  client.enable_server_certificate_verification(true);
  httplib::Result token = client.Post(
      "/oauth/token", "client_id=test-id&client_secret=test-secret&grant_type=client_credentials",
      "application/x-www-form-urlencoded");
  // On failure this prints the client's error, which tells a refused certificate from a refused
  // connection.
  ASSERT_TRUE(token) << httplib::to_string(token.error());
  EXPECT_EQ(token->status, 200);
  // The base URL uses the name localhost, while this client connected by address.
  EXPECT_EQ((*started)->baseUrl(), "https://localhost:" + std::to_string((*started)->port()));
}

}  // namespace
}  // namespace pelko::e2e
