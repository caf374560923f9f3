/*
 * Runs ExtractorsClient against a FakeHttpDoer that gives prepared answers and records requests,
 * then checks method, URL, headers and body. The cases cover raw definitions, templates sent as
 * JSON, templates rewritten on the way, listing and deletion, and errors passed through. No
 * network is involved.
 */
#include "client/extractors_client.h"

#include <gtest/gtest.h>

#include "testing/fake_http_doer.h"

namespace pelko {
namespace {

std::shared_ptr<ReadCloser> bytes(std::string s) {
  return std::make_shared<BytesReader>(std::move(s));
}

// The sender is declared before the client because the client's initialiser uses it. The fixture
// keeps its own pointer to it, so a test can look at the recorded requests after the call.
struct Fixture {
  std::shared_ptr<FakeHttpDoer> sender =
      std::make_shared<FakeHttpDoer>(std::initializer_list<int>{200});
  ExtractorsClient client{"https://api.test", sender};
};

TEST(ExtractorsClient, CreateSendsTheDefinitionWithoutContentType) {
  Fixture f;
  ASSERT_TRUE(f.client.Create(Context::Background(), "inv", bytes("<fpxlc/>")).ok());
  RecordedRequest req = f.sender->Requests().at(0);
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.url, "https://api.test/extractors/inv");
  EXPECT_EQ(req.body, "<fpxlc/>");
  EXPECT_FALSE(req.header.Has("Content-Type"));
}

TEST(ExtractorsClient, CreateFromModulesSendsTheTemplateAsJson) {
  Fixture f;
  ExtractorTemplate t;
  t.Modules.push_back(ModuleTemplate{"csv-fields", {{"z", 1}, {"a", "<"}}, {{"f", "g"}}});
  t.Modules.push_back(ModuleTemplate{"dates", {}, {}});
  ASSERT_TRUE(f.client.CreateFromModules(Context::Background(), "my ex", t).ok());
  RecordedRequest req = f.sender->Requests().at(0);
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.url, "https://api.test/extractors/my%20ex");
  EXPECT_EQ(req.header.Get("Content-Type"), "application/json");
  EXPECT_EQ(req.body, R"({"modules":[{"id":"csv-fields","arguments":{"a":"\u003c","z":1},)"
                      R"("field_aliases":[{"field":"f","alias":"g"}]},{"id":"dates"}]})");
}

TEST(ExtractorsClient, CreateFromJsonRewritesTheTemplate) {
  Fixture f;
  // The unknown members "extra" and "unknown" vanish, and "ID" is accepted for "id". The argument
  // 2.50 is sent as 2.5 because the number is parsed and written anew, while a null argument is
  // kept.
  ASSERT_TRUE(f.client
                  .CreateFromJson(Context::Background(), "ex",
                                  bytes(R"({"extra":1,"modules":[{"ID":"m","arguments":)"
                                        R"({"b":2.50,"a":null},"unknown":true}]})"))
                  .ok());
  EXPECT_EQ(f.sender->Requests().at(0).body,
            R"({"modules":[{"id":"m","arguments":{"a":null,"b":2.5}}]})");

  // A second fixture starts with no recorded calls, so the count of 0 shows that the failed
  // template caused no request.
  Fixture g;
  Error err = g.client.CreateFromJson(Context::Background(), "ex", bytes(""));
  EXPECT_EQ(err.Text(), "EOF");
  EXPECT_EQ(g.sender->Calls(), 0u);
}

TEST(ExtractorsClient, DeleteAndGetAll) {
  // Answers are used in order: the empty one for Delete, the list for GetAll. The second entry
  // spells its key "NAME" to show that member names match regardless of letter case.
  auto sender = std::make_shared<FakeHttpDoer>(std::vector<FakeAnswer>{
      {200, "", {}, {}}, {200, R"({"extractors":[{"name":"Inv"},{"NAME":"rec"}]})", {}, {}}});
  ExtractorsClient client("https://api.test", sender);
  ASSERT_TRUE(client.Delete(Context::Background(), "Inv").ok());
  Result<ExtractorList> list = client.GetAll(Context::Background());
  ASSERT_TRUE(list.ok()) << list.error().Text();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[1].Name, "rec");
  EXPECT_TRUE(list->Contains("Inv"));
  EXPECT_FALSE(list->Contains("inv"));
  std::vector<RecordedRequest> reqs = sender->Requests();
  EXPECT_EQ(reqs[0].method, "DELETE");
  EXPECT_EQ(reqs[0].url, "https://api.test/extractors/Inv");
  EXPECT_EQ(reqs[1].method, "GET");
  EXPECT_EQ(reqs[1].url, "https://api.test/extractors");
}

TEST(ExtractorsClient, ServiceErrorsComeBackUnchanged) {
  Error rejected = Error::New("definition rejected");
  ExtractorsClient client(
      "https://api.test",
      std::make_shared<FakeHttpDoer>(std::vector<FakeAnswer>{{400, "", {}, rejected}}));
  // One answer is prepared but two calls are made, so the test relies on the fake giving its last
  // answer again. SameAs checks that it is the same error, which a copy of the text would not
  // prove.
  EXPECT_TRUE(
      client.CreateFromModules(Context::Background(), "x", ExtractorTemplate{}).SameAs(rejected));
  EXPECT_TRUE(client.Create(Context::Background(), "x", bytes("d")).SameAs(rejected));
}

}  // namespace
}  // namespace pelko
