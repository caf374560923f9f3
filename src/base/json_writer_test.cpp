/*
 * Pins the exact text of JSON output, from single numbers and quoted strings up to nested
 * documents. The number and string tests run FormatFloat64, FormatFloat32 and QuoteJson over
 * tables of inputs and expected text, while the layout tests drive a JsonWriter and compare the
 * finished string. writeSample holds one call sequence for both the compact and the indented
 * layout, so the two differ in white space alone.
 */
#include "base/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pelko {
namespace {

TEST(JsonWriter, Float64ShortestForms) {
  struct Case {
    double in;
    const char* want;
  };
  // Nonzero magnitudes from 1e-6 up to, but not including, 1e21 are expected as plain decimals,
  // the others with an exponent. The digits are the fewest that read back as the same double, and
  // zeros fill the remaining places: 18446744073709551616 (2^64) needs 18446744073709552, then
  // three zeros.
  const Case cases[] = {
      {12, "12"},
      {1.5, "1.5"},
      {1.50, "1.5"},
      {0, "0"},
      {-0.0, "-0"},
      {1e-7, "1e-7"},
      {0.000001, "0.000001"},
      {-0.000001, "-0.000001"},
      {9.99e-7, "9.99e-7"},
      {1e21, "1e+21"},
      {-1e21, "-1e+21"},
      {1e20, "100000000000000000000"},
      {123456789, "123456789"},
      {5e-324, "5e-324"},
      {1.7976931348623157e+308, "1.7976931348623157e+308"},
      {0.1, "0.1"},
      {1e-10, "1e-10"},
      {1.5e+300, "1.5e+300"},
      {123456789012345678.0, "123456789012345680"},
      {18446744073709551616.0, "18446744073709552000"},
      {123.456, "123.456"},
      {-0.00012345, "-0.00012345"},
      {-42, "-42"},
      {1e15, "1000000000000000"},
      {9007199254740991.0, "9007199254740991"},
      {9007199254740992.0, "9007199254740992"},
      {-9007199254740994.0, "-9007199254740994"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(FormatFloat64(c.in), c.want);
  }
}

TEST(JsonWriter, Float32ShortestForms) {
  struct Case {
    float in;
    const char* want;
  };
  // The digits must be the shortest for a float, not for the double it widens to: 0.1f is about
  // 0.10000000149 as a double.
  const Case cases[] = {
      {2.0f, "2"},           {0.1f, "0.1"},
      {3.14159f, "3.14159"}, {1e-7f, "1e-7"},
      {1e21f, "1e+21"},      {16777216.0f, "16777216"},
      {-0.0f, "-0"},         {16777215.0f, "16777215"},
      {-3.0f, "-3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(FormatFloat32(c.in), c.want);
  }
}

// JSON has no notation for infinity or NaN.
TEST(JsonWriter, NonFiniteNumbersBecomeNull) {
  EXPECT_EQ(FormatFloat64(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(FormatFloat64(std::nan("")), "null");
}

TEST(JsonWriter, StringEscapes) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"plain", "abc", R"("abc")"},
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"line feed, return, tab", "a\nb\rc\td", R"("a\nb\rc\td")"},
      {"control", std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {"nul", std::string("a\0b", 3), R"("a\u0000b")"},
      {"html", "<a>&", R"("\u003ca\u003e\u0026")"},
      {"line and paragraph separators",
       "a\xE2\x80\xA8"
       "b\xE2\x80\xA9",
       R"("a\u2028b\u2029")"},
      {"valid multibyte kept", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
      {"lone continuation byte", "a\x80z", R"("a\ufffdz")"},
      {"invalid lead byte", "\xFF", R"("\ufffd")"},
      {"overlong", "\xC0\xAF", R"("\ufffd\ufffd")"},
      {"surrogate", "\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"truncated sequence", "\xE2\x82", R"("\ufffd\ufffd")"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
      {"delete not escaped", "\x7f", "\"\x7f\""},
      {"runs between escapes at both ends",
       "\"ab\xC3\xA9<cd\xFF"
       "ef\xE2\x80\xA8gh\n",
       "\"\\\"ab\xC3\xA9\\u003ccd\\ufffdef\\u2028gh\\n\""},
      {"escapes at block edges and in the tail",
       std::string(15, 'a') + "<>" + std::string(16, 'b') + "&" + std::string(20, 'c') + "\x01",
       ("\"" + std::string(15, 'a') + "\\u003c\\u003e" + std::string(16, 'b') + "\\u0026" +
        std::string(20, 'c') + "\\u0001\"")},
      {"neighbours of the separators kept", "\xE2\x80\xA7\xE2\x80\xAA",
       "\"\xE2\x80\xA7\xE2\x80\xAA\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QuoteJson(c.in), c.want);
  }
}

// Writes the same small document with every kind of value.
std::string writeSample(bool indented) {
  // Inside an object a Key call precedes its value. The calls carry no commas or line breaks, so
  // the writer has to place them from the nesting.
  JsonWriter w(indented);
  w.BeginObject();
  w.Key("s");
  w.String("x");
  w.Key("n");
  w.Number(1.5);
  w.Key("i");
  w.Int(-42);
  w.Key("f");
  w.Float32(2.0f);
  w.Key("b");
  w.Bool(true);
  w.Key("z");
  w.Null();
  w.Key("empty_array");
  w.BeginArray();
  w.EndArray();
  w.Key("empty_object");
  w.BeginObject();
  w.EndObject();
  w.Key("list");
  w.BeginArray();
  w.Int(1);
  w.BeginObject();
  w.Key("k");
  w.BeginArray();
  w.Bool(false);
  w.EndArray();
  w.EndObject();
  w.EndArray();
  w.EndObject();
  return w.Take();
}

TEST(JsonWriter, CompactLayout) {
  EXPECT_EQ(writeSample(false),
            R"({"s":"x","n":1.5,"i":-42,"f":2,"b":true,"z":null,"empty_array":[],)"
            R"("empty_object":{},"list":[1,{"k":[false]}]})");
}

TEST(JsonWriter, IndentedLayout) {
  // Two spaces per open container: false lies inside the root, list, its object and k, so it gets
  // eight. Empty containers stay on one line, and no line feed follows the last brace.
  EXPECT_EQ(writeSample(true),
            "{\n"
            "  \"s\": \"x\",\n"
            "  \"n\": 1.5,\n"
            "  \"i\": -42,\n"
            "  \"f\": 2,\n"
            "  \"b\": true,\n"
            "  \"z\": null,\n"
            "  \"empty_array\": [],\n"
            "  \"empty_object\": {},\n"
            "  \"list\": [\n"
            "    1,\n"
            "    {\n"
            "      \"k\": [\n"
            "        false\n"
            "      ]\n"
            "    }\n"
            "  ]\n"
            "}");
}

TEST(JsonWriter, TopLevelScalarsAndEmptyContainers) {
  JsonWriter a(true);
  a.BeginArray();
  a.EndArray();
  EXPECT_EQ(a.str(), "[]");
  JsonWriter s(true);
  s.String("<");
  EXPECT_EQ(s.str(), R"("\u003c")");
}

TEST(JsonWriter, FreeFormValues) {
  struct Case {
    const char* in;
    const char* want;
  };
  // Parsed integers print like doubles: 18446744073709551615 rounds to 2^64 and loses its last
  // digits. Keys come out in byte order, capitals first, whatever their input order.
  const Case cases[] = {
      {"123456789012345678", "123456789012345680"},
      {"12", "12"},
      {"1.50", "1.5"},
      {"-0.0", "-0"},
      {"1e-7", "1e-7"},
      {"18446744073709551615", "18446744073709552000"},
      {R"({"b":1,"a":[true,null,"x"],"B":{}})", R"({"B":{},"a":[true,null,"x"],"b":1})"},
      {R"("<&>")", R"("\u003c\u0026\u003e")"},
      {"[]", "[]"},
      {"null", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    JsonWriter w(false);
    w.Value(nlohmann::json::parse(c.in));
    EXPECT_EQ(w.str(), c.want);
  }
}

TEST(JsonWriter, FreeFormValueIndentedInsideObject) {
  // The parsed value starts one level deep, so its own keys need four spaces.
  JsonWriter w(true);
  w.BeginObject();
  w.Key("v");
  w.Value(nlohmann::json::parse(R"({"z":[1,2],"a":{}})"));
  w.EndObject();
  EXPECT_EQ(w.str(),
            "{\n"
            "  \"v\": {\n"
            "    \"a\": {},\n"
            "    \"z\": [\n"
            "      1,\n"
            "      2\n"
            "    ]\n"
            "  }\n"
            "}");
}

}  // namespace
}  // namespace pelko
