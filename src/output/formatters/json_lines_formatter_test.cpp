/*
 * Checks the JSON Lines formatters mainly by comparison with the JSON array formatters. The same
 * results go through both, the array is parsed as a whole and the lines one at a time, and the
 * objects must match. Further tests cover the refusal of the other result kind and the passing on
 * of write errors.
 */
#include "output/formatters/json_lines_formatter.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "client/results/results.h"
#include "output/formatters/classify_formatters.h"
#include "output/formatters/extraction_formatters.h"
#include "testing/test_writers.h"

namespace pelko {
namespace {

// One field with a chosen value and no alternatives, so the given text is what varies between the
// cases.
ExtractionResult extraction(std::string value) {
  FieldResult f;
  f.FieldName = "Supplier";
  f.Result.emplace();
  f.Result->Text = std::move(value);
  ExtractionResult r;
  r.FieldResults = std::vector<FieldResult>{f};
  return r;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Splits at line feeds and drops them. "a\nb\n" gives a and b with start at 4, the size of the
// text; an unterminated "a\nb" leaves start at 2 of 3, which fails the check, and b isn't
// returned.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_EQ(start, text.size()) << "the output ends with a line feed";
  return lines;
}

// The JSON formatter's array and the JSON Lines formatter's lines for the same results: the same
// objects, member for member, each line compact and whole.
TEST(JsonLinesResultsFormatter, OneCompactLinePerResultEqualToTheJsonObject) {
  struct Case {
    const char* name;
    std::unique_ptr<ResultsFormatter> json;
    std::unique_ptr<ResultsFormatter> lines;
    std::vector<ProcessingResult> results;
  };
  Case cases[] = {
      {"classification",
       NewJsonClassifyResultsFormatter(),
       NewJsonLinesClassifyResultsFormatter(),
       {ClassificationResult{"In<voice>", true, 1.5, {{"Invoice", 12.25}, {"Letter", 3}}},
        ClassificationResult{"Letter\n", false, 1e-7, {}}}},
      {"extraction",
       NewJsonExtractionResultsFormatter(),
       NewJsonLinesExtractionResultsFormatter(),
       {extraction("A & B\u2028"), extraction("line\nbreak"), ExtractionResult{}}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    StringWriter array, lines;
    FormatOption option = IncludeHeader;
    for (const ProcessingResult& result : c.results) {
      ASSERT_FALSE(c.json->WriteResult(array, "docs/a b.pdf", result, option));
      ASSERT_FALSE(c.lines->WriteResult(lines, "docs/a b.pdf", result, option));
      // The first result alone opens the output. The array formatter needs this to choose between
      // the bracket and the separator; the lines formatter ignores the option.
      option = 0;
    }
    ASSERT_FALSE(c.json->Flush(array));
    ASSERT_FALSE(c.lines->Flush(lines));
    EXPECT_EQ(lines.Writes(), static_cast<int>(c.results.size())) << "one write per line";

    nlohmann::json objects = nlohmann::json::parse(array.Text());
    std::vector<std::string> got = Lines(lines.Text());
    ASSERT_EQ(got.size(), objects.size()) << lines.Text();
    for (size_t i = 0; i < got.size(); ++i) {
      // Comparing parsed values leaves the whitespace of the two layouts out of it.
      EXPECT_EQ(nlohmann::json::parse(got[i]), objects[i]) << got[i];
      // None of the texts in the cases contains a colon followed by a space, so a match could come
      // only from an indented layout. New cases must keep to that.
      EXPECT_EQ(got[i].find(": "), std::string::npos) << "compact: " << got[i];
    }
    // Escaping as in the JSON layout: <, >, & and U+2028 as \u escapes, line feeds as \n.
    for (const char* escape : {"\\u003c", "\\u0026", "\\u2028", "\\n"}) {
      // The needles are a backslash and the letters after it, so the real line feeds of the
      // array's indentation don't count.
      EXPECT_EQ(Count(lines.Text(), escape), Count(array.Text(), escape)) << escape;
    }
  }
}

// One writer takes both refusals, with and without IncludeHeader, and must still be empty at the
// end.
TEST(JsonLinesResultsFormatter, RefusesTheOtherKindWritingNothing) {
  StringWriter out;
  auto classify = NewJsonLinesClassifyResultsFormatter();
  EXPECT_EQ(classify->WriteResult(out, "a.pdf", extraction("x"), IncludeHeader).Text(),
            "Unexpected type: ExtractionResult");
  auto extract = NewJsonLinesExtractionResultsFormatter();
  EXPECT_EQ(extract->WriteResult(out, "a.pdf", ClassificationResult{}, 0).Text(),
            "Unexpected type: ClassificationResult");
  EXPECT_EQ(out.Text(), "");
}

TEST(JsonLinesResultsFormatter, ReturnsWriteErrors) {
  FailingWriter out;
  auto f = NewJsonLinesClassifyResultsFormatter();
  EXPECT_EQ(f->WriteResult(out, "a.pdf", ClassificationResult{}, IncludeHeader).Text(),
            "write out: no space left on device");
}

}  // namespace
}  // namespace pelko
