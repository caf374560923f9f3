/*
 * Runs the table, CSV and JSON classification formatters against writers from the test helpers and
 * compares the exact text they produce. The tests get a formatter from its factory, pass results
 * to WriteResult, usually with IncludeHeader for the first result of an output, and call Flush
 * where the end of the output matters. A returned Error tests true on failure, so ASSERT_FALSE
 * stops a test at the first call that fails. invoice and letter supply the inputs that several
 * tests share.
 */
#include "output/formatters/classify_formatters.h"

#include <gtest/gtest.h>

#include "client/results/results.h"
#include "testing/test_writers.h"

namespace pelko {
namespace {

// A confident result with two scores. The scores 12.25 and 3 let the JSON test see a fraction and
// a whole number, and 1.5 shows up as 1.500 in CSV but as 1.5 in JSON.
ClassificationResult invoice() {
  return ClassificationResult{"Invoice", true, 1.5, {{"Invoice", 12.25}, {"Letter", 3}}};
}

// A result that isn't confident and has no scores; the JSON test expects the empty list to come
// out as null.
ClassificationResult letter() { return ClassificationResult{"Letter", false, 0.25, {}}; }

// The expected text fixes the layout: 36 characters for the file, 32 for the type, one space after
// each, and no padding in the last column. The 19 characters of invoice-2020-01.pdf are thus
// followed by 17 spaces of padding and one separator.
TEST(TableClassifyResultsFormatter, HeaderAndLineInColumns) {
  auto f = NewTableClassifyResultsFormatter();
  StringWriter out;
  ASSERT_FALSE(f->WriteResult(out, "docs/invoice-2020-01.pdf", invoice(), IncludeHeader));
  ASSERT_FALSE(f->Flush(out));
  EXPECT_EQ(out.Text(),
            "FILE                                 DOCUMENT TYPE                    CONFIDENT\n"
            "invoice-2020-01.pdf                  Invoice                          true\n");
}

// Text longer than its column is cut, not wrapped. Widths count characters and not bytes: ö.pdf is
// 5 characters in 6 bytes of UTF-8 and still gets 31 spaces to reach 36.
TEST(TableClassifyResultsFormatter, CutsAndPadsByCharacters) {
  struct Case {
    const char* name;
    std::string file;
    std::string type;
    std::string want;
  };
  const Case cases[] = {
      {"long file name shows 36 characters", std::string(40, 'f') + ".pdf", "T",
       std::string(36, 'f') + " T" + std::string(31, ' ') + " false\n"},
      {"long type shows 32 characters", "a.pdf", std::string(40, 't'),
       "a.pdf" + std::string(31, ' ') + " " + std::string(32, 't') + " false\n"},
      {"multi-byte names padded by characters", "ä/ö.pdf", "Überweisung",
       "ö.pdf" + std::string(31, ' ') + " Überweisung" + std::string(21, ' ') + " false\n"},
      {"backslash separates too", "c:\\scans\\x.pdf", "T",
       "x.pdf" + std::string(31, ' ') + " T" + std::string(31, ' ') + " false\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = NewTableClassifyResultsFormatter();
    StringWriter out;
    ASSERT_FALSE(f->WriteResult(out, c.file, ClassificationResult{c.type, false, 0, {}}, 0));
    EXPECT_EQ(out.Text(), c.want);
  }
}

TEST(TableClassifyResultsFormatter, WriteErrorsAreReported) {
  auto f = NewTableClassifyResultsFormatter();
  FailingWriter out;
  // The expected text is the writer's own error, so the formatter has to pass it on without
  // rewording it.
  EXPECT_EQ(f->WriteResult(out, "a.pdf", invoice(), IncludeHeader).Text(),
            "write out: no space left on device");
}

TEST(CSVClassifyResultsFormatter, HeaderAndRecord) {
  auto f = NewCSVClassifyResultsFormatter();
  StringWriter out;
  ASSERT_FALSE(f->WriteResult(out, "docs/invoice-2020-01.pdf", invoice(), IncludeHeader));
  ASSERT_FALSE(f->WriteResult(out, "b.pdf", letter(), 0));
  ASSERT_FALSE(f->Flush(out));
  EXPECT_EQ(out.Text(),
            "File,Document Type,Confident,Relative Confidence\n"
            "docs/invoice-2020-01.pdf,Invoice,true,1.500\n"
            "b.pdf,Letter,false,0.250\n");
  // The header goes out together with the first record, so two results make two writes and Flush
  // adds none.
  EXPECT_EQ(out.Writes(), 2) << "each result goes out before WriteResult returns";
}

// Rounding to three decimals works on the double as stored, not on the digits in the source.
// 1.0005 and 2.0005 look like the same kind of tie but are stored on different sides of it, while
// 2.0625 is exact in binary and so a real tie. -0.0004 rounds to zero and keeps its sign.
TEST(CSVClassifyResultsFormatter, RelativeConfidenceFromTheStoredValue) {
  struct Case {
    double value;
    const char* want;
  };
  const Case cases[] = {
      {1.0005, "1.000"},  // stored just below the tie
      {2.0005, "2.001"},  // stored just above
      {2.0625, "2.062"},  // an exact tie goes to the even digit
      {0.5, "0.500"},    {0, "0.000"}, {-0.0004, "-0.000"}, {123.4567, "123.457"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    auto f = NewCSVClassifyResultsFormatter();
    StringWriter out;
    ASSERT_FALSE(f->WriteResult(out, "a", ClassificationResult{"T", true, c.value, {}}, 0));
    EXPECT_EQ(out.Text(), std::string("a,T,true,") + c.want + "\n");
  }
}

// A comma or a quote makes the writer enclose the field in quotes, and a quote inside is doubled.
// The fields false and 1.000 need no quoting and stay bare.
TEST(CSVClassifyResultsFormatter, QuotesFileNamesAndTypes) {
  auto f = NewCSVClassifyResultsFormatter();
  StringWriter out;
  ASSERT_FALSE(f->WriteResult(out, "a,b.pdf", ClassificationResult{"say \"x\"", false, 1, {}}, 0));
  EXPECT_EQ(out.Text(), "\"a,b.pdf\",\"say \"\"x\"\"\",false,1.000\n");
}

TEST(CSVClassifyResultsFormatter, ReturnsWriteErrors) {
  auto f = NewCSVClassifyResultsFormatter();
  FailingWriter out;
  EXPECT_EQ(f->WriteResult(out, "a.pdf", invoice(), 0).Text(),
            "write out: no space left on device");
}

TEST(JsonClassifyResultsFormatter, CombinedArrayOfTwo) {
  auto f = NewJsonClassifyResultsFormatter();
  StringWriter out;
  ASSERT_FALSE(f->WriteResult(out, "docs/invoice-2020-01.pdf", invoice(), IncludeHeader));
  ASSERT_FALSE(f->WriteResult(out, "b.pdf", letter(), 0));
  ASSERT_FALSE(f->Flush(out));
  EXPECT_EQ(out.Text(), R"([{
  "filename": "docs/invoice-2020-01.pdf",
  "classification_results": {
    "document_type": "Invoice",
    "is_confident": true,
    "relative_confidence": 1.5,
    "document_type_scores": [
      {
        "document_type": "Invoice",
        "score": 12.25
      },
      {
        "document_type": "Letter",
        "score": 3
      }
    ]
  }
},
{
  "filename": "b.pdf",
  "classification_results": {
    "document_type": "Letter",
    "is_confident": false,
    "relative_confidence": 0.25,
    "document_type_scores": null
  }
}])");
}

TEST(JsonClassifyResultsFormatter, NothingWrittenWithoutResults) {
  auto f = NewJsonClassifyResultsFormatter();
  StringWriter out;
  ASSERT_FALSE(f->Flush(out));
  EXPECT_EQ(out.Text(), "");
}

// One formatter serves two outputs here, so its memory of having written a result carries over
// from the first to the second. IncludeHeader has to win over that memory, or the second array
// would start with a separator.
TEST(JsonClassifyResultsFormatter, EachOutputWithItsHeaderHoldsOneObject) {
  auto f = NewJsonClassifyResultsFormatter();
  StringWriter first;
  StringWriter second;
  ASSERT_FALSE(f->WriteResult(first, "a.pdf", letter(), IncludeHeader));
  ASSERT_FALSE(f->Flush(first));
  ASSERT_FALSE(f->WriteResult(second, "b.pdf", letter(), IncludeHeader));
  ASSERT_FALSE(f->Flush(second));
  EXPECT_EQ(first.Text().front(), '[');
  EXPECT_EQ(first.Text().back(), ']');
  EXPECT_EQ(second.Text().substr(0, 2), "[{") << "no \",\\n\" before a header";
  EXPECT_EQ(second.Text().back(), ']');
}

// The raw strings hold their backslashes literally, so the searches look for the escape sequences
// themselves and not for the characters they stand for. The exponent is expected as 1e-7, without
// a padding zero.
TEST(JsonClassifyResultsFormatter, EscapesTextAsTheJsonLayoutRequires) {
  auto f = NewJsonClassifyResultsFormatter();
  StringWriter out;
  ASSERT_FALSE(f->WriteResult(out, "a<b>&.pdf", ClassificationResult{"x\"\n", false, 1e-7, {}},
                              IncludeHeader));
  EXPECT_NE(out.Text().find(R"("filename": "a\u003cb\u003e\u0026.pdf")"), std::string::npos);
  EXPECT_NE(out.Text().find(R"("document_type": "x\"\n")"), std::string::npos);
  EXPECT_NE(out.Text().find(R"("relative_confidence": 1e-7)"), std::string::npos);
}

TEST(ClassifyFormatters, RefuseOtherResultsAndWriteNothing) {
  std::vector<std::unique_ptr<ResultsFormatter>> formatters;
  formatters.push_back(NewTableClassifyResultsFormatter());
  formatters.push_back(NewCSVClassifyResultsFormatter());
  formatters.push_back(NewJsonClassifyResultsFormatter());
  for (auto& f : formatters) {
    StringWriter out;
    EXPECT_EQ(f->WriteResult(out, "a.pdf", ExtractionResult{}, IncludeHeader).Text(),
              "Unexpected type: ExtractionResult");
    // The pointer is empty, yet the refusal still names the stream kind: the kind held by the
    // result decides, not its value.
    EXPECT_EQ(f->WriteResult(out, "a.pdf", std::shared_ptr<ReadCloser>(), IncludeHeader).Text(),
              "Unexpected type: std::shared_ptr<ReadCloser>");
    EXPECT_EQ(out.Text(), "");
  }
}

}  // namespace
}  // namespace pelko
