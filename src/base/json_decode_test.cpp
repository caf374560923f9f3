/*
 * Checks JSON parsing and typed decoding from the raw text up to whole records. The early tests
 * cover where a value ends, how errors read and how deep nesting may go; the later ones feed
 * parsed values to the DecodeValue overloads and compare results or exact messages. Most cases sit
 * in tables, with SCOPED_TRACE naming the failing input. The record tests add an overload for a
 * local struct and run the complete path from text to fields.
 */
#include "base/json_decode.h"

#include <gtest/gtest.h>

namespace pelko {
namespace {

using nlohmann::json;

TEST(JsonDecode, FirstValueIgnoresWhatFollows) {
  struct Case {
    std::string in;
    // One column serves both outcomes; `ok` decides which of the two is compared.
    const char* want;  // the value's compact dump, or the error text
    bool ok;
  };
  const Case cases[] = {
      {"{}garbage", "{}", true},
      {"{} {}", "{}", true},
      {" [1,2]\n[3]", "[1,2]", true},
      {"null", "null", true},
      {"", "EOF", false},
      {" \n\t", "EOF", false},
      {"{\"a\":", "unexpected EOF", false},
      {"[1,2", "unexpected EOF", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    Result<json> r = ParseFirstJsonValue(c.in);
    ASSERT_EQ(r.ok(), c.ok);
    EXPECT_EQ(c.ok ? r->dump() : r.error().Text(), c.want);
  }
}

TEST(JsonDecode, WholeValueRejectsTrailingContent) {
  // White space after the value is still accepted, unlike the second value or stray text below.
  EXPECT_TRUE(ParseJson(" {\"a\":1} \n").ok());
  for (std::string in : {"{}garbage", "{} {}", "", "{"}) {
    SCOPED_TRACE(in);
    EXPECT_FALSE(ParseJson(in).ok());
  }
}

TEST(JsonDecode, SyntaxErrorIsReadableWithoutLibraryTag) {
  // The colon is missing in mid-text, so the error falls inside the input and takes the path that
  // strips the tag, not the "unexpected EOF" one.
  Result<json> r = ParseFirstJsonValue("{\"a\" 1}");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().Text().find("[json.exception"), std::string::npos) << r.error().Text();
  EXPECT_NE(r.error().Text().find("line 1"), std::string::npos) << r.error().Text();
}

TEST(JsonDecode, NestingBeyondTheLimitIsRefused) {
  auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(ParseJson(nested(kMaxJsonDepth)).ok());
  // The object counts as a level too: 1 + 999 makes exactly 1000 and passes, while 1 + 1000 below
  // is refused.
  EXPECT_TRUE(ParseJson("{\"a\":" + nested(kMaxJsonDepth - 1) + "}").ok());
  for (const std::string& in :
       {nested(kMaxJsonDepth + 1), "{\"a\":" + nested(kMaxJsonDepth) + "}", nested(100000)}) {
    // Traces the length, since the largest input is 200000 characters long.
    SCOPED_TRACE(in.size());
    Result<json> r = ParseFirstJsonValue(in);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().Text(), "json: nested deeper than 1000 levels");
  }
}

TEST(JsonDecode, FindMemberExactFirstThenIgnoringCase) {
  // "Name" sorts before "name", so a single search ignoring case would return "upper"; this shows
  // that the exact key is tried first.
  json obj = json::parse(R"({"Name":"upper","name":"exact","OTHER":1})");
  ASSERT_NE(FindMember(obj, "name"), nullptr);
  EXPECT_EQ(*FindMember(obj, "name"), "exact");
  ASSERT_NE(FindMember(obj, "other"), nullptr);
  EXPECT_EQ(*FindMember(obj, "other"), 1);
  EXPECT_EQ(FindMember(obj, "missing"), nullptr);
  EXPECT_EQ(FindMember(json::array(), "name"), nullptr);
}

TEST(JsonDecode, ScalarTypesAreStrict) {
  struct Case {
    const char* in;
    bool ok;
  };
  // The targets are shared by all cases of a type, because only success or failure is compared
  // here; values are checked in the next test.
  std::string s;
  bool b = false;
  double d = 0;
  int64_t i = 0;
  float f = 0;
  const Case stringCases[] = {{R"("x")", true}, {"1", false}, {"true", false}, {"[]", false}};
  for (const Case& c : stringCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(DecodeValue(json::parse(c.in), "k", s).ok(), c.ok);
  }
  const Case boolCases[] = {{"true", true}, {"1", false}, {R"("true")", false}};
  for (const Case& c : boolCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(DecodeValue(json::parse(c.in), "k", b).ok(), c.ok);
  }
  const Case doubleCases[] = {{"1.5", true}, {"7", true}, {R"("1.5")", false}, {"{}", false}};
  for (const Case& c : doubleCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(DecodeValue(json::parse(c.in), "k", d).ok(), c.ok);
  }
  // 2.0 and 2e3 are stored as floating point but are integral. 9223372036854775808 is 2^63, one
  // above the largest int64, and 1e300 is integral yet far out of range.
  const Case intCases[] = {{"2", true},
                           {"-2", true},
                           {"2.0", true},
                           {"2e3", true},
                           {"2.5", false},
                           {"9223372036854775807", true},
                           {"9223372036854775808", false},
                           {"1e300", false},
                           {R"("2")", false}};
  for (const Case& c : intCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(DecodeValue(json::parse(c.in), "k", i).ok(), c.ok);
  }
  // 1e300 is a valid double, so only the float range check can refuse it.
  const Case floatCases[] = {{"2", true}, {"0.1", true}, {"1e300", false}, {"true", false}};
  for (const Case& c : floatCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(DecodeValue(json::parse(c.in), "k", f).ok(), c.ok);
  }
}

TEST(JsonDecode, DecodedValues) {
  int64_t i = 0;
  ASSERT_TRUE(DecodeValue(json::parse("9223372036854775807"), "k", i).ok());
  EXPECT_EQ(i, INT64_MAX);
  // Written with a point, so it goes through the floating-point branch and not the signed one.
  ASSERT_TRUE(DecodeValue(json::parse("-3.0"), "k", i).ok());
  EXPECT_EQ(i, -3);
  float f = 0;
  ASSERT_TRUE(DecodeValue(json::parse("0.1"), "k", f).ok());
  // Decoding goes through double and then narrows, which must give the same float as the literal.
  EXPECT_EQ(f, 0.1f);
}

TEST(JsonDecode, NullLeavesValueAndWrongTypeNamesTheField) {
  std::string s = "kept";
  EXPECT_TRUE(DecodeValue(json(nullptr), "k", s).ok());
  // A value other than the default shows that null left the target alone and did not clear it.
  EXPECT_EQ(s, "kept");
  int64_t i = 0;
  EXPECT_EQ(DecodeValue(json::parse("2.5"), "page_count", i).Text(),
            R"(json: cannot unmarshal number 2.5 into "page_count" of type int64)");
  bool b = false;
  EXPECT_EQ(DecodeValue(json::parse(R"("x")"), "rejected", b).Text(),
            R"(json: cannot unmarshal string into "rejected" of type bool)");
}

TEST(JsonDecode, SequencesAndOptionals) {
  std::vector<std::string> list;
  ASSERT_TRUE(DecodeValue(json::parse(R"(["a",null,"c"])"), "k", list).ok());
  // The null element becomes "": each element is decoded into a freshly added string, which null
  // leaves untouched.
  EXPECT_EQ(list, (std::vector<std::string>{"a", "", "c"}));
  EXPECT_FALSE(DecodeValue(json::parse(R"("a")"), "k", list).ok());
  // The second element fails the whole array; decoding does not skip it.
  EXPECT_FALSE(DecodeValue(json::parse(R"(["a",1])"), "k", list).ok());

  std::optional<std::vector<std::string>> maybe;
  ASSERT_TRUE(DecodeValue(json(nullptr), "k", maybe).ok());
  EXPECT_FALSE(maybe.has_value());
  ASSERT_TRUE(DecodeValue(json::array(), "k", maybe).ok());
  // An empty array is a present value, so it stays distinct from null, which leaves the optional
  // empty.
  ASSERT_TRUE(maybe.has_value());
  EXPECT_TRUE(maybe->empty());
}

struct Pair {
  std::string Name;
  int64_t Count = 0;
};

// Has to live in the namespace of Pair: the decode templates in the header find it by
// argument-dependent lookup when they are instantiated.
Error DecodeValue(const json& v, std::string_view field, Pair& out) {
  return ObjectDecoder(v, field, "Pair").Member("name", out.Name).Member("count", out.Count).err();
}

TEST(JsonDecode, RecordsThroughObjectDecoder) {
  // "NAME" and "Count" match only when case is ignored, "extra" has no field to go to, and the
  // trailing word is allowed because only the first value is parsed.
  Result<Pair> p = DecodeFirstJsonValue<Pair>(R"({"NAME":"x","Count":3,"extra":[1]} trailing)");
  ASSERT_TRUE(p.ok()) << p.error().Text();
  EXPECT_EQ(p->Name, "x");
  EXPECT_EQ(p->Count, 3);

  // Null is a success that leaves the new Pair with its defaults.
  Result<Pair> empty = DecodeJson<Pair>("null");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->Name, "");

  Result<Pair> wrong = DecodeJson<Pair>("[]");
  ASSERT_FALSE(wrong.ok());
  // A top-level value has no field name, so the message says "value" without quotes.
  EXPECT_EQ(wrong.error().Text(), "json: cannot unmarshal array into value of type Pair");

  // The name decodes first and the count then fails; the caller gets the error and not the
  // half-filled record.
  Result<Pair> badMember = DecodeJson<Pair>(R"({"name":"x","count":"3"})");
  ASSERT_FALSE(badMember.ok());
  EXPECT_EQ(badMember.error().Text(),
            R"(json: cannot unmarshal string into "count" of type int64)");
}

}  // namespace
}  // namespace pelko
