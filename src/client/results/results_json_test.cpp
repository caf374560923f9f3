/*
 * Checks extraction results by decoding an answer and comparing the exact text written back, which
 * pins key order, number format and null handling at once. Further cases cover input after the
 * first value, the wording of type errors, and the indented layout. The compact comparisons share
 * one helper that supplies the outer object.
 */
#include "client/results/results_json.h"

#include <gtest/gtest.h>

namespace pelko {
namespace {

// WriteJsonMembers writes members only, so the braces around them have to come from here.
std::string compactMembers(const ExtractionResult& r) {
  JsonWriter w(false);
  w.BeginObject();
  WriteJsonMembers(w, r);
  w.EndObject();
  return w.Take();
}

TEST(ExtractionResultJson, RoundTripsFreeFormValuesAndRecordOrder) {
  // Members out of order and in other letter case; an unknown member; free-form values with
  // unordered keys, a large integer and a number written as 1.50.
  const std::string body = R"({
    "Document": {"Pages": [{"height": 11, "width": 8.50, "PAGE_NUMBER": 1}], "page_count": 1},
    "unknown": [1, 2],
    "field_results": [{
      "Field_Name": "Total",
      "tabular_results": {"rows": [[1, "a"], [2.50, null]], "columns": {"b": true, "a": {}}},
      "result": {
        "value": {"z": 123456789012345678, "a": [1.50, "<x>"]},
        "text": "12.50",
        "areas": [{"top": 0.1, "left": 1e-7, "bottom": 1e21, "right": 3, "page_number": 2}],
        "text_score": 0.5, "match_score": 1, "proximity_score": 0,
        "rejected": false, "reject_reason": ""
      },
      "alternatives": [null, {"text": "x"}],
      "rejected": false,
      "reject_reason": ""
    }]
  })";
  Result<ExtractionResult> r = DecodeExtractionResult(body);
  ASSERT_TRUE(r.ok()) << r.error().Text();
  // Record members appear in the fixed writing order whatever their order in the input, and the
  // unknown member is gone. Free-form objects are sorted by key, so "a" precedes "z". The large
  // integer is above 2^53 and is written as the nearest double: neighbours are 16 apart there,
  // which turns ...678 into ...680. The number 1.50 loses its trailing zero, and 1e21 gains a plus
  // sign. The null alternative stays in place, and the one with only a text is filled up with
  // defaults.
  EXPECT_EQ(
      compactMembers(*r),
      R"({"field_results":[{"field_name":"Total","rejected":false,"reject_reason":"",)"
      R"("result":{"text":"12.50","value":{"a":[1.5,"\u003cx\u003e"],"z":123456789012345680},)"
      R"("rejected":false,"reject_reason":"","proximity_score":0,"match_score":1,)"
      R"("text_score":0.5,"areas":[{"top":0.1,"left":1e-7,"bottom":1e+21,"right":3,)"
      R"("page_number":2}]},"alternatives":[null,{"text":"x","value":null,"rejected":false,)"
      R"("reject_reason":"","proximity_score":0,"match_score":0,"text_score":0,"areas":null}],)"
      R"("tabular_results":{"columns":{"a":{},"b":true},"rows":[[1,"a"],[2.5,null]]}}],)"
      R"("document":{"page_count":1,"pages":[{"page_number":1,"width":8.5,"height":11}]}})");
}

TEST(ExtractionResultJson, AbsentAndNullStayNullEmptyStaysEmpty) {
  // Puts the cases side by side: "result" is null, "alternatives" and "pages" are empty, and
  // "tabular_results" is missing. Missing and null both come back as null, but empty lists stay
  // [].
  Result<ExtractionResult> r = DecodeExtractionResult(
      R"({"field_results":[{"field_name":"A","result":null,"alternatives":[]}],"document":{"pages":[]}})");
  ASSERT_TRUE(r.ok()) << r.error().Text();
  ASSERT_TRUE(r->FieldResults.has_value());
  EXPECT_FALSE((*r->FieldResults)[0].Result.has_value());
  EXPECT_EQ(compactMembers(*r),
            R"({"field_results":[{"field_name":"A","rejected":false,"reject_reason":"",)"
            R"("result":null,"alternatives":[],"tabular_results":null}],)"
            R"("document":{"page_count":0,"pages":[]}})");

  Result<ExtractionResult> empty = DecodeExtractionResult("{}");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(compactMembers(*empty),
            R"({"field_results":null,"document":{"page_count":0,"pages":null}})");
}

TEST(ExtractionResultJson, DecodesOnlyTheFirstValue) {
  // The second value is cut off in the middle, so decoding would fail if it read past the first
  // one.
  Result<ExtractionResult> r = DecodeExtractionResult(R"({"document":{"page_count":3}} {"x":)");
  ASSERT_TRUE(r.ok()) << r.error().Text();
  EXPECT_EQ(r->Document.PageCount, 3);
  // Empty input holds no first value, which is an error and not an empty result.
  EXPECT_EQ(DecodeExtractionResult("").error().Text(), "EOF");
}

TEST(ExtractionResultJson, WrongTypesFail) {
  struct Case {
    const char* body;
    const char* want;
  };
  // Messages name the innermost key, not the full path. A bad array element is reported under the
  // key of its array, as with the 1 in "areas", and a mismatch at the top level says "value" since
  // it has no key. Numbers are quoted in the message, strings are not.
  const Case cases[] = {
      {R"({"field_results":{}})",
       R"(json: cannot unmarshal object into "field_results" of type array)"},
      {R"({"field_results":[{"rejected":"yes"}]})",
       R"(json: cannot unmarshal string into "rejected" of type bool)"},
      {R"({"document":{"page_count":1.5}})",
       R"(json: cannot unmarshal number 1.5 into "page_count" of type int64)"},
      {R"({"field_results":[{"result":{"areas":[1]}}]})",
       R"(json: cannot unmarshal number 1 into "areas" of type ResultArea)"},
      {R"({"field_results":[{"result":{"text":5}}]})",
       R"(json: cannot unmarshal number 5 into "text" of type string)"},
      {"[]", "json: cannot unmarshal array into value of type ExtractionResult"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Result<ExtractionResult> r = DecodeExtractionResult(c.body);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().Text(), c.want);
  }
}

TEST(ExtractionResultJson, IndentedLayoutOfARejectedField) {
  Result<ExtractionResult> r = DecodeExtractionResult(
      R"({"field_results":[{"field_name":"Invoice Number","rejected":true}],)"
      R"("document":{"page_count":1,"pages":[{"page_number":1,"width":8.5,"height":11}]}})");
  ASSERT_TRUE(r.ok()) << r.error().Text();
  // The indenting writer is shared with the caller's own member, so "filename" comes first and the
  // result members follow at the same level.
  JsonWriter w(true);
  w.BeginObject();
  w.Key("filename");
  // The string holds one backslash. JSON escapes it to two, and the C++ literal below doubles
  // those again to four.
  w.String("docs\\invoice-03.pdf");
  WriteJsonMembers(w, *r);
  w.EndObject();
  EXPECT_EQ(w.str(),
            "{\n"
            "  \"filename\": \"docs\\\\invoice-03.pdf\",\n"
            "  \"field_results\": [\n"
            "    {\n"
            "      \"field_name\": \"Invoice Number\",\n"
            "      \"rejected\": true,\n"
            "      \"reject_reason\": \"\",\n"
            "      \"result\": null,\n"
            "      \"alternatives\": null,\n"
            "      \"tabular_results\": null\n"
            "    }\n"
            "  ],\n"
            "  \"document\": {\n"
            "    \"page_count\": 1,\n"
            "    \"pages\": [\n"
            "      {\n"
            "        \"page_number\": 1,\n"
            "        \"width\": 8.5,\n"
            "        \"height\": 11\n"
            "      }\n"
            "    ]\n"
            "  }\n"
            "}");
}

}  // namespace
}  // namespace pelko
