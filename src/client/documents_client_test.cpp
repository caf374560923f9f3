#include "client/documents_client.h"

#include <gtest/gtest.h>

#include "testing/fake_http_doer.h"

namespace pelko {
namespace {

// Has no trailing slash, because the client appends "/documents" directly.
const char kBase[] = "https://api.test";

std::shared_ptr<ReadCloser> bytes(std::string s) {
  return std::make_shared<BytesReader>(std::move(s));
}

// Uses EXPECT and returns an empty string on failure, since gtest's ASSERT macros work only in
// functions returning void.
std::string readAll(const std::shared_ptr<ReadCloser>& r) {
  Result<std::string> all = ReadAll(*r);
  EXPECT_TRUE(all.ok());
  return all.ok() ? *all : "";
}

// Joins a client to the fake sender and keeps a handle on that sender, so a test can look at the
// requests afterwards.
struct Fixture {
  explicit Fixture(std::vector<FakeAnswer> script)
      : sender(std::make_shared<FakeHttpDoer>(std::move(script))), client(kBase, sender) {}
  // Shorthand for the common case of a single 200 answer with this body.
  explicit Fixture(std::string body)
      : Fixture(std::vector<FakeAnswer>{{200, std::move(body), {}, {}}}) {}

  // Returns the one request sent. If none was sent it reports that and returns a blank record, so
  // the test's later comparisons fail normally instead of indexing an empty vector.
  RecordedRequest only() const {
    std::vector<RecordedRequest> r = sender->Requests();
    EXPECT_EQ(r.size(), 1u);
    return r.empty() ? RecordedRequest{} : r[0];
  }

  // Must stay declared before client: members are initialised in declaration order, and client is
  // constructed from sender.
  std::shared_ptr<FakeHttpDoer> sender;
  DocumentsClient client;
};

// A sender whose response body fails when read.
class FailingBodyDoer : public HttpDoer {
 public:
  class FailingReader : public ReadCloser {
   public:
    Result<size_t> Read(char*, size_t) override { return Error::New("connection reset"); }
    Error Close() override { return Error(); }
  };
  Result<Response> Do(Request&) override {
    Response r;
    r.statusCode = 200;
    r.body = std::make_shared<FailingReader>();
    return r;
  }
};

const ReadProfileArgs kNoProfile{};
// The space and the ampersand both need escaping in a query value, and the expected form is
// "x+y%26z". A raw "&" would start a second parameter.
const ReadProfileArgs kProfile{true, "x y&z"};

// The id arrives under the key "ID", so this also pins that member names match regardless of case.
// The second file entry has different values in all fields, which would show if the wrong entry
// were taken.
TEST(DocumentsClient, CreateUploadsTheFileAndReadsTheFirstFileEntry) {
  Fixture f(R"({"ID":"doc-1","_embedded":{"files":[)"
            R"({"id":"f1","file_type":"pdf","size":1234,"sha256":"abc"},)"
            R"({"id":"f2","file_type":"png","size":1,"sha256":"zzz"}]}})");
  Result<Document> doc = f.client.Create(Context::Background(), bytes("%PDF-1.4 bytes"));
  ASSERT_TRUE(doc.ok()) << doc.error().Text();
  EXPECT_EQ(doc->Id, "doc-1");
  EXPECT_EQ(doc->Size, 1234);
  EXPECT_EQ(doc->Sha256, "abc");
  EXPECT_EQ(doc->FileType, "pdf");
  RecordedRequest req = f.only();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.url, "https://api.test/documents");
  EXPECT_EQ(req.body, "%PDF-1.4 bytes");
  // The client does not declare a type for the uploaded bytes.
  EXPECT_FALSE(req.header.Has("Content-Type"));
}

// Covers three degrees of absence: an empty file list, no "_embedded" at all, and an object
// without any member. All of them count as success.
TEST(DocumentsClient, CreateWithoutFileEntryOrIdLeavesFieldsEmpty) {
  struct Case {
    const char* body;
    const char* id;
  };
  const Case cases[] = {
      {R"({"id":"d","_embedded":{"files":[]}})", "d"}, {R"({"id":"d"})", "d"}, {R"({})", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Fixture f(c.body);
    Result<Document> doc = f.client.Create(Context::Background(), bytes("x"));
    ASSERT_TRUE(doc.ok()) << doc.error().Text();
    EXPECT_EQ(doc->Id, c.id);
    EXPECT_EQ(doc->Size, 0);
    EXPECT_EQ(doc->Sha256, "");
    EXPECT_EQ(doc->FileType, "");
  }
}

TEST(DocumentsClient, CreateFailures) {
  for (const char* body : {"not json", R"({"id":5})", "[]", "", R"({"id":"a"} trailing)"}) {
    SCOPED_TRACE(body);
    Fixture f(body);
    Result<Document> doc = f.client.Create(Context::Background(), bytes("x"));
    ASSERT_FALSE(doc.ok());
    EXPECT_EQ(doc.error().Text(), "Could not retrieve document ID from Create Document response");
    EXPECT_FALSE(doc.error().Cause());
  }

  Error service = Error::New("service says no");
  Fixture f(std::vector<FakeAnswer>{{500, "", {}, service}});
  EXPECT_TRUE(f.client.Create(Context::Background(), bytes("x")).error().SameAs(service));

  DocumentsClient broken(kBase, std::make_shared<FailingBodyDoer>());
  EXPECT_EQ(broken.Create(Context::Background(), bytes("x")).error().Text(), "connection reset");
}

TEST(DocumentsClient, GetAllListsDocumentsInOrder) {
  Fixture f(R"({"documents":[{"id":"a","_embedded":{"files":[{"size":1}]}},{"id":"b"}]})");
  Result<DocumentList> docs = f.client.GetAll(Context::Background());
  ASSERT_TRUE(docs.ok()) << docs.error().Text();
  ASSERT_EQ(docs->size(), 2u);
  EXPECT_EQ((*docs)[0].Id, "a");
  EXPECT_EQ((*docs)[0].Size, 1);
  EXPECT_EQ((*docs)[1].Id, "b");
  RecordedRequest req = f.only();
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.url, "https://api.test/documents");
  EXPECT_EQ(req.body, "");

  // An empty array, a missing member and an explicit null all mean no documents.
  for (const char* body : {R"({"documents":[]})", "{}", R"({"Documents":null})"}) {
    SCOPED_TRACE(body);
    Fixture g(body);
    Result<DocumentList> none = g.client.GetAll(Context::Background());
    ASSERT_TRUE(none.ok()) << none.error().Text();
    EXPECT_TRUE(none->empty());
  }
  // By contrast an object in place of the array, or one element with a numeric id, fails the whole
  // call.
  for (const char* body : {"nope", R"({"documents":{}})", R"({"documents":[{"id":1}]})"}) {
    SCOPED_TRACE(body);
    Fixture g(body);
    EXPECT_FALSE(g.client.GetAll(Context::Background()).ok());
  }
}

// The slash and the question mark would otherwise split the id into a further segment and a query.
TEST(DocumentsClient, DeleteEscapesTheId) {
  Fixture f("");
  ASSERT_TRUE(f.client.Delete(Context::Background(), "a/b?c").ok());
  RecordedRequest req = f.only();
  EXPECT_EQ(req.method, "DELETE");
  EXPECT_EQ(req.url, "https://api.test/documents/a%2Fb%3Fc");

  Error service = Error::New("gone");
  Fixture g(std::vector<FakeAnswer>{{404, "", {}, service}});
  EXPECT_TRUE(g.client.Delete(Context::Background(), "x").SameAs(service));
}

// The answer also carries an unknown member, "_id", and a score entry with oddly cased keys.
// Neither may disturb the decoding.
TEST(DocumentsClient, ClassifyRequestsAndResult) {
  const char* body =
      R"({"_id":"x","classification_results":{"document_type":"Invoice","is_confident":true,)"
      R"("relative_confidence":1.5,"document_type_scores":[{"document_type":"Invoice","score":0.9},)"
      R"({"Document_Type":"Receipt","SCORE":0.1}]}})";
  struct Case {
    ReadProfileArgs profile;
    const char* url;
  };
  const Case cases[] = {
      {kNoProfile, "https://api.test/documents/d1/classify/my%20classifier"},
      {kProfile, "https://api.test/documents/d1/classify/my%20classifier?read-profile=x+y%26z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Fixture f(body);
    Result<ClassificationResult> r =
        f.client.Classify(Context::Background(), "d1", "my classifier", c.profile);
    ASSERT_TRUE(r.ok()) << r.error().Text();
    EXPECT_EQ(r->DocumentType, "Invoice");
    EXPECT_TRUE(r->IsConfident);
    EXPECT_EQ(r->RelativeConfidence, 1.5);
    ASSERT_EQ(r->DocumentTypeScores.size(), 2u);
    EXPECT_EQ(r->DocumentTypeScores[1].DocumentType, "Receipt");
    // Exact equality is meant: the decoder has to round the text 0.1 to the same value as the
    // compiler does for the literal.
    EXPECT_EQ(r->DocumentTypeScores[1].Score, 0.1);
    RecordedRequest req = f.only();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.url, c.url);
    EXPECT_EQ(req.body, "");
    EXPECT_FALSE(req.header.Has("Accept"));
  }
}

// An empty score list is a valid answer. Missing confidence members do not make the call fail
// either.
TEST(DocumentsClient, ClassifyEmptyScoresAndFailures) {
  Fixture f(R"({"classification_results":{"document_type":"A","document_type_scores":[]}})");
  Result<ClassificationResult> r = f.client.Classify(Context::Background(), "d", "c", kNoProfile);
  ASSERT_TRUE(r.ok()) << r.error().Text();
  EXPECT_TRUE(r->DocumentTypeScores.empty());

  // The second body is well-formed JSON whose only fault is a string where a bool belongs, and it
  // gets the same message as a body that is not JSON.
  for (const char* body : {"<html>", R"({"classification_results":{"is_confident":"yes"}})"}) {
    SCOPED_TRACE(body);
    Fixture g(body);
    Result<ClassificationResult> bad =
        g.client.Classify(Context::Background(), "d", "c", kNoProfile);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().Text(), "Could not retrieve document type from Classify response");
  }

  Error service = Error::New("classifier not found");
  Fixture g(std::vector<FakeAnswer>{{404, "", {}, service}});
  EXPECT_TRUE(
      g.client.Classify(Context::Background(), "d", "c", kNoProfile).error().SameAs(service));
}

TEST(DocumentsClient, ExtractAndExtractForRedactionAskForTheirMediaTypes) {
  // The answers are used up in order, so the first belongs to Extract and the second to
  // ExtractForRedaction. The text after the first object is deliberate: Extract accepts trailing
  // data, which Create rejects.
  Fixture f(std::vector<FakeAnswer>{
      {200, R"({"document":{"page_count":2}} and more)", {}, {}},
      {200, R"({"marks":[{"area":{"page_number":2}}],"apply_marks":true})", {}, {}},
  });
  Result<ExtractionResult> e = f.client.Extract(Context::Background(), "d1", "inv", kProfile);
  ASSERT_TRUE(e.ok()) << e.error().Text();
  EXPECT_EQ(e->Document.PageCount, 2);
  Result<ExtractForRedactionResult> m =
      f.client.ExtractForRedaction(Context::Background(), "d1", "inv", kNoProfile);
  ASSERT_TRUE(m.ok()) << m.error().Text();
  EXPECT_TRUE(m->ApplyMarks);
  // Marks is optional, so its presence is asserted before it is dereferenced.
  ASSERT_TRUE(m->Marks.has_value());
  EXPECT_EQ((*m->Marks)[0].Area.PageNumber, 2.0f);

  std::vector<RecordedRequest> reqs = f.sender->Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].url, "https://api.test/documents/d1/extract/inv?read-profile=x+y%26z");
  EXPECT_EQ(reqs[0].header.Get("Accept"), "application/vnd.kavlen.resultformats.extractdata+json");
  EXPECT_EQ(reqs[0].body, "");
  EXPECT_EQ(reqs[1].url, "https://api.test/documents/d1/extract/inv");
  EXPECT_EQ(reqs[1].header.Get("Accept"), "application/vnd.kavlen.requestformats.redact+json");
}

TEST(DocumentsClient, ExtractDecodingErrorComesBackUnchanged) {
  Fixture f(R"({"field_results":[{"rejected":"no"}]})");
  Result<ExtractionResult> e = f.client.Extract(Context::Background(), "d", "x", kNoProfile);
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.error().Text(), R"(json: cannot unmarshal string into "rejected" of type bool)");
  // An empty body surfaces the decoder's bare "EOF", showing that the redaction variant adds no
  // wording of its own.
  Fixture g("");
  EXPECT_EQ(
      g.client.ExtractForRedaction(Context::Background(), "d", "x", kNoProfile).error().Text(),
      "EOF");
}

TEST(DocumentsClient, RedactSendsTheMarksAndHandsBackThePdf) {
  Fixture f("%PDF redacted");
  RedactedPdfRequest request;
  // emplace() first gives the optional an empty vector to push into. The area's numbers are top,
  // left, bottom, right and page, as the expected JSON below shows.
  request.Marks.emplace().push_back(RedactionMark{RedactionArea{1, 2, 3, 4, 2}});
  request.ApplyMarks = true;
  Result<std::shared_ptr<ReadCloser>> pdf = f.client.Redact(Context::Background(), "d1", request);
  ASSERT_TRUE(pdf.ok()) << pdf.error().Text();
  EXPECT_EQ(readAll(*pdf), "%PDF redacted");
  RecordedRequest req = f.only();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.url, "https://api.test/documents/d1/redact");
  EXPECT_EQ(req.header.Get("Content-Type"), "application/json");
  // Bookmarks were never set and are still written, as null.
  EXPECT_EQ(req.body,
            R"({"marks":[{"area":{"top":1,"left":2,"bottom":3,"right":4,"page_number":2}}],)"
            R"("apply_marks":true,"bookmarks":null})");
  EXPECT_EQ(req.contentLength, static_cast<int64_t>(req.body.size()));
}

// Both calls go to the same URL. Only the body and its Content-Type may differ, which is why the
// two recorded requests are compared side by side.
TEST(DocumentsClient, ReadSendsTheProfileOnlyWhenAsked) {
  Fixture f("");
  ASSERT_TRUE(f.client.Read(Context::Background(), "d1", kNoProfile).ok());
  ASSERT_TRUE(f.client.Read(Context::Background(), "d1", ReadProfileArgs{true, "de<en>"}).ok());
  std::vector<RecordedRequest> reqs = f.sender->Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "PUT");
  EXPECT_EQ(reqs[0].url, "https://api.test/documents/d1/reads");
  EXPECT_EQ(reqs[0].body, "");
  EXPECT_EQ(reqs[0].contentLength, 0);
  EXPECT_FALSE(reqs[0].header.Has("Content-Type"));
  EXPECT_EQ(reqs[1].url, "https://api.test/documents/d1/reads");
  EXPECT_EQ(reqs[1].header.Get("Content-Type"), "application/json");
  EXPECT_EQ(reqs[1].body, R"({"read_profile":"de\u003cen\u003e"})");
}

// The URL is the same for every mode, so the Accept header is the only part of the request that
// varies between the cases.
TEST(DocumentsClient, ReadResultAsksForTheModesMediaType) {
  struct Case {
    ReadMode mode;
    const char* accept;
  };
  const Case cases[] = {
      {ReadMode::ReadPDF, "application/pdf"},
      {ReadMode::ReadText, "text/plain"},
      {ReadMode::ReadKldoc, "application/vnd.kavlen.resultformats.read+zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accept);
    Fixture f("result bytes");
    Result<std::shared_ptr<ReadCloser>> r =
        f.client.ReadResult(Context::Background(), "d1", c.mode, kProfile);
    ASSERT_TRUE(r.ok()) << r.error().Text();
    EXPECT_EQ(readAll(*r), "result bytes");
    RecordedRequest req = f.only();
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.url, "https://api.test/documents/d1/reads?read-profile=x+y%26z");
    EXPECT_EQ(req.header.Get("Accept"), c.accept);
  }
  Fixture f("");
  ASSERT_TRUE(f.client.ReadResult(Context::Background(), "d1", ReadMode::ReadPDF, kNoProfile).ok());
  EXPECT_EQ(f.only().url, "https://api.test/documents/d1/reads");
}

// An id that is exactly ".." has its dots escaped too, giving "%2E%2E". In the longer name the
// dots stay, and it remains one segment because its slashes become "%2F" and its "#" becomes
// "%23".
TEST(DocumentsClient, NamesCannotAddressAnotherResource) {
  Fixture f(R"({"classification_results":{}})");
  ASSERT_TRUE(
      f.client.Classify(Context::Background(), "..", "../../classifiers/x#y", kNoProfile).ok());
  EXPECT_EQ(f.only().url,
            "https://api.test/documents/%2E%2E/classify/..%2F..%2Fclassifiers%2Fx%23y");
}

TEST(DocumentsClient, ABaseUrlThatDoesNotParseSendsNothing) {
  // The scripted answer "{}" would make GetAll succeed with an empty list, so the expected failure
  // can only come from the URL, before the sender is called.
  auto sender = std::make_shared<FakeHttpDoer>(std::vector<FakeAnswer>{{200, "{}", {}, {}}});
  DocumentsClient client("not a url", sender);
  EXPECT_FALSE(client.GetAll(Context::Background()).ok());
  EXPECT_EQ(sender->Calls(), 0u);
}

}  // namespace
}  // namespace pelko
