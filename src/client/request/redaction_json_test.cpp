/*
 * Checks the redaction JSON mainly by decoding an answer and encoding it again, since an
 * extraction result is reused as a request. The other cases cover float rounding, the difference
 * between null and empty, and input that must be refused.
 */
#include "client/request/redaction_json.h"

#include <gtest/gtest.h>

namespace pelko {
namespace {

TEST(RedactionJson, ExtractionAnswerIsSentBackUnchanged) {
  Result<ExtractForRedactionResult> r = DecodeExtractForRedactionResult(
      R"({"Marks":[{"area":{"top":0.1,"left":10,"bottom":20.5,"right":1e-7,"page_number":2}}],)"
      R"("apply_marks":true,"bookmarks":[{"text":"<Total>","page_number":2}]} trailing)");
  ASSERT_TRUE(r.ok()) << r.error().Text();
  ASSERT_TRUE(r->Marks.has_value());
  EXPECT_EQ((*r->Marks)[0].Area.PageNumber, 2.0f);
  EXPECT_EQ(
      RedactionRequestJson(*r),
      R"({"marks":[{"area":{"top":0.1,"left":10,"bottom":20.5,"right":1e-7,"page_number":2}}],)"
      R"("apply_marks":true,"bookmarks":[{"text":"\u003cTotal\u003e","page_number":2}]})");
}

TEST(RedactionJson, AreasAreRoundedToFloat32) {
  // 16777217 is 2^24 + 1, which float32 cannot hold, so it becomes 16777216.
  Result<ExtractForRedactionResult> r = DecodeExtractForRedactionResult(
      R"({"marks":[{"area":{"top":0.123456789,"left":16777217,"page_number":2.0}}]})");
  ASSERT_TRUE(r.ok()) << r.error().Text();
  EXPECT_EQ(RedactionRequestJson(*r),
            R"({"marks":[{"area":{"top":0.12345679,"left":16777216,"bottom":0,"right":0,)"
            R"("page_number":2}}],"apply_marks":false,"bookmarks":null})");
}

TEST(RedactionJson, AbsentSequencesAreNullEmptyOnesEmpty) {
  EXPECT_EQ(RedactionRequestJson(RedactedPdfRequest{}),
            R"({"marks":null,"apply_marks":false,"bookmarks":null})");
  RedactedPdfRequest empty;
  empty.Marks.emplace();
  empty.Bookmarks.emplace();
  EXPECT_EQ(RedactionRequestJson(empty), R"({"marks":[],"apply_marks":false,"bookmarks":[]})");
}

TEST(RedactionJson, WrongTypesFail) {
  // Among these, 2.5 is no integer page number, and 1e300 lies beyond the float32 maximum of about
  // 3.4e38, so it must fail instead of becoming infinity.
  for (const char* body : {R"({"marks":[{"area":{"top":"1"}}]})", R"({"apply_marks":1})",
                           R"({"bookmarks":[{"page_number":2.5}]})", R"({"marks":{}})", "",
                           R"({"marks":[{"area":{"top":1e300}}]})"}) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(DecodeExtractForRedactionResult(body).ok());
  }
}

}  // namespace
}  // namespace pelko
