/*
 * Runs the client against a fake sender that records requests and plays back scripted answers.
 * Outgoing calls are checked by method, URL, content type and body, and GetAll also by what it
 * makes of good and malformed answers. A further test pins down that send errors pass through
 * every operation untouched.
 */
#include "client/classifiers_client.h"

#include <gtest/gtest.h>

#include "testing/fake_http_doer.h"

namespace pelko {
namespace {

// Wraps a string as the stream that Train and Upload take.
std::shared_ptr<ReadCloser> bytes(std::string s) {
  return std::make_shared<BytesReader>(std::move(s));
}

TEST(ClassifiersClient, RequestsOfEachOperation) {
  // The single status listed here serves all four calls below.
  auto sender = std::make_shared<FakeHttpDoer>(std::initializer_list<int>{200});
  ClassifiersClient client("https://api.test", sender);
  Context ctx = Context::Background();
  ASSERT_TRUE(client.Create(ctx, "Invoices").ok());
  ASSERT_TRUE(client.Train(ctx, "Invoices", bytes("PK zip samples")).ok());
  ASSERT_TRUE(client.Upload(ctx, "Invoices", bytes("PK trained")).ok());
  ASSERT_TRUE(client.Delete(ctx, "Invoices").ok());

  struct Want {
    const char* method;
    const char* url;
    const char* contentType;  // null: no header
    const char* body;
  };
  // Rows follow the order of the calls above. Create and Upload share a URL, so the content type
  // and the body are what tell them apart.
  const Want want[] = {
      {"POST", "https://api.test/classifiers/Invoices", nullptr, ""},
      {"POST", "https://api.test/classifiers/Invoices/samples", "application/zip",
       "PK zip samples"},
      {"POST", "https://api.test/classifiers/Invoices", "application/vnd.kavlen.classifier+zip",
       "PK trained"},
      {"DELETE", "https://api.test/classifiers/Invoices", nullptr, ""},
  };
  std::vector<RecordedRequest> reqs = sender->Requests();
  ASSERT_EQ(reqs.size(), std::size(want));
  for (size_t i = 0; i < reqs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reqs[i].method, want[i].method);
    EXPECT_EQ(reqs[i].url, want[i].url);
    // Get yields an optional, so comparing with nullopt demands that the header is absent; an
    // empty value would fail.
    EXPECT_EQ(reqs[i].header.Get("Content-Type"),
              want[i].contentType ? std::optional<std::string>(want[i].contentType) : std::nullopt);
    EXPECT_EQ(reqs[i].body, want[i].body);
  }
}

// The name holds slashes, dots and a blank: slashes become %2F and the blank %20, while the dots
// stay as they are.
TEST(ClassifiersClient, NamesAreEscaped) {
  auto sender = std::make_shared<FakeHttpDoer>(std::initializer_list<int>{200});
  ClassifiersClient client("https://api.test", sender);
  ASSERT_TRUE(client.Delete(Context::Background(), "a/../b c").ok());
  EXPECT_EQ(sender->Requests()[0].url, "https://api.test/classifiers/a%2F..%2Fb%20c");
}

TEST(ClassifiersClient, GetAllDecodesTheList) {
  struct Case {
    const char* body;
    std::vector<std::string> names;
  };
  // Member names match in any letter case, as "Name" and "Classifiers" show, and a missing list
  // counts as an empty one.
  const Case cases[] = {
      {R"({"classifiers":[{"name":"A"},{"Name":"b"}]})", {"A", "b"}},
      {R"({"Classifiers":[{"name":"C"}]})", {"C"}},
      {R"({"classifiers":[]})", {}},
      {"{}", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto sender = std::make_shared<FakeHttpDoer>(std::vector<FakeAnswer>{{200, c.body, {}, {}}});
    ClassifiersClient client("https://api.test", sender);
    Result<ClassifierList> list = client.GetAll(Context::Background());
    ASSERT_TRUE(list.ok()) << list.error().Text();
    std::vector<std::string> names;
    for (const Classifier& cl : *list) names.push_back(cl.Name);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(sender->Requests()[0].method, "GET");
    EXPECT_EQ(sender->Requests()[0].url, "https://api.test/classifiers");
  }
  // In turn: text that is not JSON, a list of the wrong type, and a second value after the first.
  // The last fails although {} alone is accepted.
  for (const char* body : {"oops", R"({"classifiers":"A"})", "{} {}"}) {
    SCOPED_TRACE(body);
    ClassifiersClient client("https://api.test", std::make_shared<FakeHttpDoer>(
                                                     std::vector<FakeAnswer>{{200, body, {}, {}}}));
    EXPECT_FALSE(client.GetAll(Context::Background()).ok());
  }
}

// SameAs asks for the very same error, so wrapping it or rebuilding it with equal text would fail
// here. For GetAll this also shows that the failed answer's empty body is not reported as a
// decoding error.
TEST(ClassifiersClient, SendErrorsComeBackUnchanged) {
  Error service = Error::New("classifier exists");
  ClassifiersClient client(
      "https://api.test",
      std::make_shared<FakeHttpDoer>(std::vector<FakeAnswer>{{409, "", {}, service}}));
  Context ctx = Context::Background();
  EXPECT_TRUE(client.Create(ctx, "x").SameAs(service));
  EXPECT_TRUE(client.Train(ctx, "x", bytes("z")).SameAs(service));
  EXPECT_TRUE(client.Upload(ctx, "x", bytes("z")).SameAs(service));
  EXPECT_TRUE(client.Delete(ctx, "x").SameAs(service));
  EXPECT_TRUE(client.GetAll(ctx).error().SameAs(service));
}

// "ba" is a prefix of "bar" and must not match, nor may a name that differs just in letter case.
TEST(ClassifierList, ContainsIsByteExact) {
  ClassifierList list{{"Foo"}, {"bar"}};
  EXPECT_TRUE(list.Contains("Foo"));
  EXPECT_FALSE(list.Contains("foo"));
  EXPECT_FALSE(list.Contains("ba"));
  // An empty list holds no name, not even the empty one.
  EXPECT_FALSE(ClassifierList{}.Contains(""));
}

}  // namespace
}  // namespace pelko
