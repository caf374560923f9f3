/*
 * Runs ModulesClient against a fake sender with canned answers, checking both the decoded records
 * and the request that was sent, and tests ModuleList lookup on lists built by hand. No network is
 * involved.
 */
#include "client/modules_client.h"

#include <gtest/gtest.h>

#include "testing/fake_http_doer.h"

namespace pelko {
namespace {

// The text after the closing brace must not cause an error. The second parameter has only an id,
// which shows that missing members are accepted and leave Required false.
TEST(ModulesClient, GetAllDecodesModulesFromTheFirstValue) {
  auto sender = std::make_shared<FakeHttpDoer>(std::vector<FakeAnswer>{
      {200,
       R"({"modules":[{"id":"csv-fields","name":"CSV","summary":"s","description":"d",)"
       R"("fields":[{"name":"f","description":{"en":"x"}}],)"
       R"("parameters":[{"id":"delimiter","name":"D","type":"string","description":"dd",)"
       R"("required":true},{"id":"opt"}]}]} trailing garbage)",
       {},
       {}}});
  ModulesClient client("https://api.test", sender);
  Result<ModuleList> list = client.GetAll(Context::Background());
  ASSERT_TRUE(list.ok()) << list.error().Text();
  ASSERT_EQ(list->size(), 1u);
  const Module& m = (*list)[0];
  EXPECT_EQ(m.ID, "csv-fields");
  EXPECT_EQ(m.Summary, "s");
  EXPECT_EQ(m.Fields.at(0).Description, nlohmann::json::parse(R"({"en":"x"})"));
  ASSERT_EQ(m.Parameters.size(), 2u);
  EXPECT_TRUE(m.Parameters[0].Required);
  EXPECT_EQ(m.Parameters[0].Type, "string");
  EXPECT_FALSE(m.Parameters[1].Required);
  EXPECT_EQ(sender->Requests().at(0).method, "GET");
  EXPECT_EQ(sender->Requests().at(0).url, "https://api.test/modules");
}

// The empty body holds no value to decode. The other is valid JSON with a string where a bool
// belongs, two lists deep, so it shows that a nested error reaches the caller.
TEST(ModulesClient, DecodingErrorsComeBack) {
  for (const char* body : {"", R"({"modules":[{"parameters":[{"required":"yes"}]}]})"}) {
    SCOPED_TRACE(body);
    ModulesClient client("https://api.test", std::make_shared<FakeHttpDoer>(
                                                 std::vector<FakeAnswer>{{200, body, {}, {}}}));
    EXPECT_FALSE(client.GetAll(Context::Background()).ok());
  }
}

TEST(ModuleList, FindIgnoresCaseAndTakesTheFirst) {
  ModuleList list;
  list.push_back(Module{"Csv-Fields", "first", "", "", {}, {}});
  list.push_back(Module{"csv-fields", "second", "", "", {}, {}});
  // Lower-casing ASCII letters alone would leave "Ä" unlike "ä", so this entry needs the Unicode
  // conversion.
  list.push_back(Module{"ÄRZTE", "umlaut", "", "", {}, {}});
  ASSERT_NE(list.Find("CSV-FIELDS"), nullptr);
  EXPECT_EQ(list.Find("CSV-FIELDS")->Name, "first");
  EXPECT_EQ(list.Find("csv-fields")->Name, "first");
  ASSERT_NE(list.Find("ärzte"), nullptr);
  EXPECT_EQ(list.Find("ärzte")->Name, "umlaut");
  // The whole ID has to match: "csv" is only the start of two of them.
  EXPECT_EQ(list.Find("csv"), nullptr);
}

}  // namespace
}  // namespace pelko
