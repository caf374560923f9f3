/*
 * Runs each client operation against a fake sender that plays back scripted answers and records
 * the requests it gets. Cases can therefore check both sides: the method, URL and body that went
 * out, and the value or error that came back. The last case needs no sender and only searches a
 * list by name.
 */
#include "client/read_profiles_client.h"

#include <gtest/gtest.h>

#include "testing/fake_http_doer.h"

namespace pelko {
namespace {

TEST(ReadProfilesClient, CreateSendsLanguagesInOrderAndReturnsWhatWasPassed) {
  // The answer body is not valid JSON, so Create would fail if it decoded it. The profile it
  // returns has to come from its own arguments.
  auto sender = std::make_shared<FakeHttpDoer>(std::vector<FakeAnswer>{{201, "ignored {", {}, {}}});
  ReadProfilesClient client("https://api.test", sender);
  Result<ReadProfile> p = client.Create(Context::Background(), "Mixed", {"eng", "deu"});
  ASSERT_TRUE(p.ok()) << p.error().Text();
  EXPECT_EQ(p->Name, "Mixed");
  EXPECT_EQ(p->Languages, (std::vector<std::string>{"eng", "deu"}));
  RecordedRequest req = sender->Requests().at(0);
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.url, "https://api.test/read-profiles/Mixed");
  EXPECT_EQ(req.header.Get("Content-Type"), "application/json");
  EXPECT_EQ(req.body, R"({"languages":["eng","deu"]})");
}

// An empty language list goes out as null, not as [], both from the bare record and through the
// client.
TEST(ReadProfilesClient, RequestWithoutLanguagesSendsNull) {
  EXPECT_EQ(CreateReadProfileRequestJson(CreateReadProfileRequest{}), R"({"languages":null})");
  auto sender = std::make_shared<FakeHttpDoer>(std::initializer_list<int>{200});
  ReadProfilesClient client("https://api.test", sender);
  ASSERT_TRUE(client.Create(Context::Background(), "p", {}).ok());
  EXPECT_EQ(sender->Requests().at(0).body, R"({"languages":null})");
}

TEST(ReadProfilesClient, DeleteAndGetAll) {
  // Answers are used in order: the empty one for Delete, the list for GetAll. The second profile
  // has keys in another letter case and null languages, which decode to an empty vector.
  auto sender = std::make_shared<FakeHttpDoer>(std::vector<FakeAnswer>{
      {200, "", {}, {}},
      {200,
       R"({"read-profiles":[{"name":"A","languages":["eng"]},{"Name":"b","LANGUAGES":null}]})",
       {},
       {}}});
  ReadProfilesClient client("https://api.test", sender);
  ASSERT_TRUE(client.Delete(Context::Background(), "A/B").ok());
  Result<ReadProfileList> list = client.GetAll(Context::Background());
  ASSERT_TRUE(list.ok()) << list.error().Text();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].Languages, std::vector<std::string>{"eng"});
  EXPECT_EQ((*list)[1].Name, "b");
  EXPECT_TRUE((*list)[1].Languages.empty());
  std::vector<RecordedRequest> reqs = sender->Requests();
  EXPECT_EQ(reqs[0].method, "DELETE");
  EXPECT_EQ(reqs[0].url, "https://api.test/read-profiles/A%2FB");
  EXPECT_EQ(reqs[1].method, "GET");
  EXPECT_EQ(reqs[1].url, "https://api.test/read-profiles");
}

TEST(ReadProfilesClient, ErrorsComeBackUnchanged) {
  Error service = Error::New("quota");
  ReadProfilesClient failing(
      "https://api.test",
      std::make_shared<FakeHttpDoer>(std::vector<FakeAnswer>{{500, "", {}, service}}));
  EXPECT_TRUE(failing.Create(Context::Background(), "p", {"eng"}).error().SameAs(service));
  EXPECT_TRUE(failing.Delete(Context::Background(), "p").SameAs(service));
  // Well-formed JSON with status 200, but an array where an object is expected, so decoding has to
  // fail.
  ReadProfilesClient garbled(
      "https://api.test",
      std::make_shared<FakeHttpDoer>(std::vector<FakeAnswer>{{200, "[1]", {}, {}}}));
  EXPECT_FALSE(garbled.GetAll(Context::Background()).ok());
}

TEST(ReadProfileList, ContainsIgnoresCaseAcrossUnicode) {
  ReadProfileList list{{"Foo", {}}, {"ÉTÉ", {}}, {"ΣΟΦΊΑ", {}}};
  EXPECT_TRUE(list.Contains("foo"));
  EXPECT_TRUE(list.Contains("FOO"));
  EXPECT_TRUE(list.Contains("été"));
  EXPECT_TRUE(list.Contains("σοφία"));
  // The whole name has to match; a prefix is not enough.
  EXPECT_FALSE(list.Contains("fo"));
}

}  // namespace
}  // namespace pelko
