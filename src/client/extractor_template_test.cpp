/*
 * Pins the template's JSON in both directions: the exact indented text, a round trip, the error
 * texts of bad input and the treatment of trailing values. The reading cases pass through
 * fromJson, which serves a string from memory as the Reader.
 */
#include "client/extractor_template.h"

#include <gtest/gtest.h>

namespace pelko {
namespace {

Result<ExtractorTemplate> fromJson(std::string text) {
  BytesReader r(std::move(text));
  return NewModulesTemplateFromJson(r);
}

TEST(ExtractorTemplate, IndentedFileLayout) {
  ExtractorTemplate t;
  // The arguments are listed with "header" first but expected with "delimiter" first, because the
  // map orders them. Empty strings stay as values; it is the empty map and the empty alias list
  // that leave no key.
  t.Modules.push_back(ModuleTemplate{"csv-fields", {{"header", ""}, {"delimiter", ""}}, {}});
  t.Modules.push_back(ModuleTemplate{"dates", {}, {}});
  EXPECT_EQ(ExtractorTemplateJson(t, true),
            "{\n"
            "  \"modules\": [\n"
            "    {\n"
            "      \"id\": \"csv-fields\",\n"
            "      \"arguments\": {\n"
            "        \"delimiter\": \"\",\n"
            "        \"header\": \"\"\n"
            "      }\n"
            "    },\n"
            "    {\n"
            "      \"id\": \"dates\"\n"
            "    }\n"
            "  ]\n"
            "}");
}

TEST(ExtractorTemplate, ReadsWhatItWrites) {
  ExtractorTemplate t;
  t.Modules.push_back(
      ModuleTemplate{"m&1", {{"n", 12}, {"list", nlohmann::json::array({1, "x"})}}, {{"a", "b"}}});
  std::string text = ExtractorTemplateJson(t, true);
  Result<ExtractorTemplate> back = fromJson(text);
  ASSERT_TRUE(back.ok()) << back.error().Text();
  // Comparing the rewritten text covers the number, the mixed array and the ampersand together,
  // including any escaping of them.
  EXPECT_EQ(ExtractorTemplateJson(*back, true), text);
  ASSERT_EQ(back->Modules.size(), 1u);
  EXPECT_EQ(back->Modules[0].ID, "m&1");
  EXPECT_EQ(back->Modules[0].FieldAliases[0].Alias, "b");
}

TEST(ExtractorTemplate, DecodingFailures) {
  struct Case {
    const char* in;
    const char* want;
  };
  // White space alone counts as empty input. The type errors name the innermost member, and they
  // quote the value for a number but not for an object or array.
  const Case cases[] = {
      {"", "EOF"},
      {"   ", "EOF"},
      {R"({"modules":{}})", R"(json: cannot unmarshal object into "modules" of type array)"},
      {R"({"modules":[{"id":1}]})", R"(json: cannot unmarshal number 1 into "id" of type string)"},
      {R"({"modules":[{"arguments":[]}]})",
       R"(json: cannot unmarshal array into "arguments" of type map)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    Result<ExtractorTemplate> t = fromJson(c.in);
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(t.error().Text(), c.want);
  }
}

TEST(ExtractorTemplate, OnlyTheFirstValueIsRead) {
  Result<ExtractorTemplate> t = fromJson(R"({"modules":[{"id":"a"}]} {"modules":[{"id":"b"}]})");
  ASSERT_TRUE(t.ok()) << t.error().Text();
  ASSERT_EQ(t->Modules.size(), 1u);
  EXPECT_EQ(t->Modules[0].ID, "a");
}

}  // namespace
}  // namespace pelko
