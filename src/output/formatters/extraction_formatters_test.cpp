/*
 * Checks how extraction results become table, CSV and JSON text, and how a single field becomes
 * one value. The helpers text, field and result build results from short arguments; firstInvoice
 * and secondInvoice hold the shared samples with rejected, missing and overlong values.
 * StringWriter captures what a formatter writes and FailingWriter makes writes fail. Several tests
 * make more than one call on one formatter, because the rejected-field note and the JSON framing
 * depend on earlier calls.
 */
#include "output/formatters/extraction_formatters.h"

#include <gtest/gtest.h>

#include "client/results/results.h"
#include "output/formatters/field_formatter.h"
#include "testing/test_writers.h"

namespace pelko {
namespace {

InnerResult text(std::string t) {
  InnerResult r;
  r.Text = std::move(t);
  return r;
}

// A nullopt value leaves Result unset, which is different from an empty text. An empty
// alternatives list leaves AlternativeResults unset too, so it is null in JSON and not []; a list
// that holds only nullopt is still set.
FieldResult field(std::string name, std::optional<std::string> value, bool rejected = false,
                  std::string reason = "",
                  std::vector<std::optional<std::string>> alternatives = {}) {
  FieldResult f;
  f.FieldName = std::move(name);
  f.Rejected = rejected;
  f.RejectReason = std::move(reason);
  if (value) f.Result = text(*value);
  if (!alternatives.empty()) {
    f.AlternativeResults.emplace();
    for (auto& a : alternatives) {
      if (a) {
        f.AlternativeResults->push_back(text(*a));
      } else {
        f.AlternativeResults->push_back(std::nullopt);
      }
    }
  }
  return f;
}

// Sets the list even when it is empty, so result({}) gives "field_results": [] in JSON.
ExtractionResult result(std::vector<FieldResult> fields) {
  ExtractionResult r;
  r.FieldResults = std::move(fields);
  return r;
}

// Covers a plain value, a rejected one that still shows its alternative because of the reason
// "MultipleResults", and a 43-character value too long for a 31-column cell.
ExtractionResult firstInvoice() {
  return result({field("Invoice Number", "INV-0042"),
                 field("Total Amount", "100.00", true, "MultipleResults", {"110.00"}),
                 field("Supplier", "Northwind Office Supplies and Furniture Ltd")});
}

// Same fields in the same order as firstInvoice, so it can follow under the same header; one has
// no result and one is rejected for another reason.
ExtractionResult secondInvoice() {
  return result({field("Invoice Number", std::nullopt), field("Total Amount", "99.50"),
                 field("Supplier", "Contoso", true, "LowConfidence")});
}

TEST(FieldFormatter, ValuesAndAlternatives) {
  struct Case {
    const char* name;
    FieldResult field;
    std::string table;
    std::string csv;
  };
  // Each field is rendered twice, with the table's arguments and with the CSV's. In the empty-text
  // case the value adds nothing but the alternative still brings its separator, so "" and "b" give
  // ", b" and "|b".
  const Case cases[] = {
      {"value alone", field("F", "a"), "a", "a"},
      {"alternatives of a field that is not rejected", field("F", "a", false, "", {"b", "c"}),
       "a, b, c", "a|b|c"},
      {"alternatives of a field rejected for multiple results",
       field("F", "a", true, "MultipleResults", {"b"}), "a, b", "a|b"},
      {"no alternatives for other reasons", field("F", "a", true, "LowConfidence", {"b"}), "a",
       "a"},
      {"no result", field("F", std::nullopt), "(no result)", ""},
      {"alternatives without a result are not shown", field("F", std::nullopt, false, "", {"b"}),
       "(no result)", ""},
      {"an empty text is still a value", field("F", "", false, "", {"b"}), ", b", "|b"},
      {"null alternatives left out", field("F", "a", false, "", {std::nullopt, "c", std::nullopt}),
       "a, c", "a|c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NewFieldFormatter(c.field, ", ", "(no result)").String(), c.table);
    EXPECT_EQ(NewFieldFormatter(c.field, "|", "").String(), c.csv);
  }
}

TEST(TableExtractionResultsFormatter, TwoFilesWithWrapAndNote) {
  auto f = NewTableExtractionResultsFormatter();
  StringWriter out;
  ASSERT_FALSE(f->WriteResult(out, "docs/invoice-01.pdf", firstInvoice(), IncludeHeader));
  ASSERT_FALSE(f->WriteResult(out, "invoice-02.pdf", secondInvoice(), 0));
  ASSERT_FALSE(f->Flush(out));
  // Each column is followed by one blank, so the fields start at 36, 68 and 100, and the 100
  // blanks bring the wrapped rest under Supplier. "Northwind Office Supplies and" has 29
  // characters and is padded to 31. Two rejected fields give one note.
  EXPECT_EQ(out.Text(),
            "File                                Invoice Number                  Total Amount    "
            "                Supplier\n"
            "invoice-01.pdf                      INV-0042                        * 100.00, "
            "110.00                Northwind Office Supplies and  \n" +
                std::string(100, ' ') +
                "Furniture Ltd\n"
                "invoice-02.pdf                      (no result)                     99.50       "
                "                    * Contoso\n"
                "\n"
                "(*) denotes a rejected field\n");
}

// The last cell of a one-line row is not padded: the line ends right after its text.
TEST(TableExtractionResultsFormatter, NoNoteWithoutRejectedFields) {
  auto f = NewTableExtractionResultsFormatter();
  StringWriter out;
  ASSERT_FALSE(f->WriteResult(out, "a.pdf", result({field("F", "v")}), IncludeHeader));
  ASSERT_FALSE(f->Flush(out));
  EXPECT_EQ(out.Text(), "File" + std::string(32, ' ') + "F\na.pdf" + std::string(31, ' ') + "v\n");
}

TEST(TableExtractionResultsFormatter, NoteStaysForLaterOutputs) {
  auto f = NewTableExtractionResultsFormatter();
  StringWriter first;
  StringWriter second;
  ASSERT_FALSE(f->WriteResult(first, "a.pdf", secondInvoice(), IncludeHeader));
  ASSERT_FALSE(f->Flush(first));
  // This result has no rejected field; the note comes from the flag the first output set.
  ASSERT_FALSE(f->WriteResult(second, "b.pdf", result({field("F", "v")}), IncludeHeader));
  ASSERT_FALSE(f->Flush(second));
  const std::string note = "\n(*) denotes a rejected field\n";
  EXPECT_TRUE(first.Text().ends_with(note));
  EXPECT_TRUE(second.Text().ends_with(note));
}

TEST(TableExtractionResultsFormatter, CellsCutAndRows) {
  const std::string forty(40, 'w');
  struct Case {
    const char* name;
    std::string file;
    ExtractionResult result;
    FormatOption options;
    std::string want;
  };
  // A cut cell keeps its width less three and ends in "...": 32 + 3 = 35 for file names, 28 + 3 =
  // 31 for fields. The two halves of the wide value take 16 columns each, and 16 + 1 + 16 = 33 is
  // over 31, so they wrap and the first is padded by 15.
  const Case cases[] = {
      {"long file name", std::string(40, 'f'), result({}), 0, std::string(32, 'f') + "...\n"},
      {"long field name in the header", "a", result({field(forty, "v")}), IncludeHeader,
       "File" + std::string(32, ' ') + std::string(28, 'w') + "...\na" + std::string(35, ' ') +
           "v\n"},
      {"a single long word stays on one line, cut", "a", result({field("F", forty)}), 0,
       "a" + std::string(35, ' ') + std::string(28, 'w') + "...\n"},
      {"no fields", "docs/a.pdf", ExtractionResult{}, 0, "a.pdf\n"},
      {"rejected without result", "a", result({field("F", std::nullopt, true, "X")}), 0,
       "a" + std::string(35, ' ') + "* (no result)\n"},
      {"line feed in a value", "a", result({field("F", "one\ntwo"), field("G", "x")}), 0,
       "a" + std::string(35, ' ') + "one" + std::string(28, ' ') + " x" + std::string(30, ' ') +
           "\n" + std::string(36, ' ') + "two\n"},
      {"wide value wraps by columns", "a",
       result({field("F", "中文中文中文中文 中文中文中文中文")}), 0,
       "a" + std::string(35, ' ') + "中文中文中文中文" + std::string(15, ' ') + "\n" +
           std::string(36, ' ') + "中文中文中文中文\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = NewTableExtractionResultsFormatter();
    StringWriter out;
    ASSERT_FALSE(f->WriteResult(out, c.file, c.result, c.options));
    EXPECT_EQ(out.Text(), c.want);
  }
}

TEST(TableExtractionResultsFormatter, ReturnsWriteErrors) {
  auto f = NewTableExtractionResultsFormatter();
  FailingWriter out;
  // secondInvoice has a rejected field, which sets the note's flag although the row's write fails;
  // otherwise Flush would have nothing to write and return no error.
  EXPECT_TRUE(f->WriteResult(out, "a.pdf", secondInvoice(), IncludeHeader));
  EXPECT_TRUE(f->Flush(out)) << "the note could not be written";
}

TEST(CSVExtractionResultsFormatter, HeaderFromTheFirstResult) {
  auto f = NewCSVExtractionResultsFormatter();
  StringWriter out;
  ASSERT_FALSE(f->WriteResult(out, "docs/invoice-01.pdf", firstInvoice(), IncludeHeader));
  ASSERT_FALSE(f->WriteResult(out, "b.pdf", result({field("Other", "x,y")}), 0));
  ASSERT_FALSE(f->WriteResult(out, "c.pdf", secondInvoice(), 0));
  ASSERT_FALSE(f->WriteResult(out, "d/e.pdf", ExtractionResult{}, 0));
  ASSERT_FALSE(f->Flush(out));
  // The records keep their own lengths: two fields for b.pdf and one for d/e.pdf under a header of
  // four. c.pdf has an empty second field for its missing result, and Contoso has no "* ".
  EXPECT_EQ(out.Text(),
            "Filename,Invoice Number,Total Amount,Supplier\n"
            "docs/invoice-01.pdf,INV-0042,100.00|110.00,Northwind Office Supplies and Furniture "
            "Ltd\n"
            "b.pdf,\"x,y\"\n"
            "c.pdf,,99.50,Contoso\n"
            "d/e.pdf\n");
  // Four results, four writes: the header shares the first.
  EXPECT_EQ(out.Writes(), 4);
}

TEST(CSVExtractionResultsFormatter, ReturnsWriteErrors) {
  auto f = NewCSVExtractionResultsFormatter();
  FailingWriter out;
  EXPECT_EQ(f->WriteResult(out, "a.pdf", firstInvoice(), 0).Text(),
            "write out: no space left on device");
}

TEST(JsonExtractionResultsFormatter, FilenameFirstThenTheResult) {
  ExtractionResult r;
  r.FieldResults = {field("Invoice Number", std::nullopt, true, "")};
  r.Document.PageCount = 1;
  r.Document.Pages = {{1, 8.5, 11}};
  auto f = NewJsonExtractionResultsFormatter();
  StringWriter out;
  ASSERT_FALSE(f->WriteResult(out, "docs/invoice-03.pdf", r, IncludeHeader));
  ASSERT_FALSE(f->Flush(out));
  // The unset result, alternatives and tables appear as null, the empty reason as "". The width
  // 8.5 and height 11 are written without padding zeros.
  EXPECT_EQ(out.Text(), R"([{
  "filename": "docs/invoice-03.pdf",
  "field_results": [
    {
      "field_name": "Invoice Number",
      "rejected": true,
      "reject_reason": "",
      "result": null,
      "alternatives": null,
      "tabular_results": null
    }
  ],
  "document": {
    "page_count": 1,
    "pages": [
      {
        "page_number": 1,
        "width": 8.5,
        "height": 11
      }
    ]
  }
}])");
}

TEST(JsonExtractionResultsFormatter, FramingOverSeveralResultsAndNone) {
  auto f = NewJsonExtractionResultsFormatter();
  StringWriter empty;
  // Flushing first leaves the formatter as it was, so the array written afterwards still begins
  // with "[".
  ASSERT_FALSE(f->Flush(empty));
  EXPECT_EQ(empty.Text(), "");

  StringWriter out;
  ASSERT_FALSE(f->WriteResult(out, "a", result({}), IncludeHeader));
  ASSERT_FALSE(f->WriteResult(out, "b", result({}), 0));
  ASSERT_FALSE(f->Flush(out));
  const std::string text = out.Text();
  EXPECT_TRUE(text.starts_with("[{\n  \"filename\": \"a\",\n  \"field_results\": [],")) << text;
  EXPECT_NE(text.find("}\n},\n{\n  \"filename\": \"b\""), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("}\n}]")) << text;
}

TEST(ExtractionFormatters, RefuseOtherResultsWithTheirOwnTexts) {
  struct Case {
    std::unique_ptr<ResultsFormatter> formatter;
    const char* want;
  };
  Case cases[] = {
      {NewTableExtractionResultsFormatter(), "unexpected type: ClassificationResult"},
      {NewCSVExtractionResultsFormatter(), "unexpected type: ClassificationResult"},
      {NewJsonExtractionResultsFormatter(), "Unexpected type: ClassificationResult"},
  };
  // By reference, since a Case owns its formatter through a unique_ptr and cannot be copied.
  for (Case& c : cases) {
    SCOPED_TRACE(c.want);
    StringWriter out;
    EXPECT_EQ(c.formatter->WriteResult(out, "a", ClassificationResult{}, IncludeHeader).Text(),
              c.want);
    // A refused result leaves no state behind: no closing bracket and no note follow.
    EXPECT_FALSE(c.formatter->Flush(out));
    EXPECT_EQ(out.Text(), "");
  }
}

}  // namespace
}  // namespace pelko
