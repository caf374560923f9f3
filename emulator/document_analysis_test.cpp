/*
 * Checks the analysis functions and CheckTemplate against small literal inputs. The extraction and
 * redaction tests share one sample invoice, whose lines are chosen to give single, multiple and
 * tabular finds. Analysis answers are dumped and parsed again, which turns the ordered JSON into
 * the plain json type used for the comparisons and shows that the output parses.
 */
#include "document_analysis.h"

#include <gtest/gtest.h>

#include "modules_catalog.h"

namespace pelko::emulator {
namespace {

using json = nlohmann::json;

const char kInvoice[] =
    "Northwind Office Supplies\n"
    "INVOICE\n"
    "Invoice Number: INV-0042\n"
    "Date: 2026-11-02\n"
    "\n"
    "2 x Desk chair            80.00\n"
    "1 x Filing cabinet        1,020.50\n"
    "\n"
    "Total Amount: 1,100.50\n";

// Returns a copy of the first field with this name. ADD_FAILURE records the failure without ending
// the test, so the caller goes on with a null value.
json FieldNamed(const json& results, const std::string& name) {
  for (const json& f : results["field_results"]) {
    if (f["field_name"] == name) return f;
  }
  ADD_FAILURE() << "no field " << name;
  return json();
}

TEST(ClassificationJson, PicksTheTypeByKeyword) {
  struct Case {
    const char* text;
    const char* type;
    bool confident;
  };
  const Case cases[] = {
      {"Your INVOICE", "Invoice", true},
      {"Receipt for your purchase", "Receipt", true},
      {"Dear Ms Lindqvist", "Letter", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    json answer = json::parse(ClassificationJson("d1", c.text).dump());
    EXPECT_EQ(answer["_id"], "d1");
    const json& result = answer["classification_results"];
    EXPECT_EQ(result["document_type"], c.type);
    EXPECT_EQ(result["is_confident"], c.confident);
    ASSERT_EQ(result["document_type_scores"].size(), 3u);
    EXPECT_EQ(result["document_type_scores"][0]["document_type"], c.type);
    // The ratio of best to second score exceeds 1 even for the unsure Letter, at 0.62 / 0.23 =
    // 2.7.
    EXPECT_GT(result["relative_confidence"].get<double>(), 1.0);
  }
}

TEST(FieldResultsJson, AcceptsSingleMatchesAndRejectsMissingOrAmbiguousOnes) {
  json answer = json::parse(FieldResultsJson(kInvoice, InvoiceFields()).dump());
  EXPECT_EQ(answer["document"]["page_count"], 1);
  EXPECT_EQ(answer["document"]["pages"][0]["width"], 8.5);

  json number = FieldNamed(answer, "Invoice Number");
  EXPECT_FALSE(number["rejected"]);
  EXPECT_EQ(number["result"]["text"], "INV-0042");
  EXPECT_EQ(number["result"]["areas"][0]["page_number"], 1);

  json total = FieldNamed(answer, "Total Amount");
  EXPECT_EQ(total["result"]["text"], "1,100.50");
  EXPECT_EQ(total["result"]["value"], 1100.5);

  // No line is labelled "Invoice Date"; the value comes from the line "Date: 2026-11-02".
  EXPECT_EQ(FieldNamed(answer, "Invoice Date")["result"]["text"], "2026-11-02");
  EXPECT_EQ(FieldNamed(answer, "Supplier")["result"]["text"], "Northwind Office Supplies");

  json amounts = FieldNamed(answer, "Line Amount");
  EXPECT_TRUE(amounts["rejected"]);
  EXPECT_EQ(amounts["reject_reason"], "MultipleResults");
  EXPECT_TRUE(amounts["result"].is_null());
  // Stops the test here if the count is wrong, because the next check indexes the second
  // alternative. Alternatives follow line order, so that one is the cabinet's "1,020.50".
  ASSERT_EQ(amounts["alternatives"].size(), 2u);
  EXPECT_EQ(amounts["alternatives"][1]["value"], 1020.5);

  json items = FieldNamed(answer, "Line Items");
  EXPECT_EQ(items["tabular_results"]["rows"][0]["Description"], "2 x Desk chair");
  EXPECT_EQ(items["tabular_results"]["rows"][1]["Amount"], 1020.5);
}

TEST(FieldResultsJson, RejectsEveryFieldOfAnEmptyText) {
  json answer = json::parse(FieldResultsJson("", InvoiceFields()).dump());
  // Without the size check, an answer with too few fields, or none, would still pass the loop.
  ASSERT_EQ(answer["field_results"].size(), InvoiceFields().size());
  for (const json& field : answer["field_results"]) {
    SCOPED_TRACE(field["field_name"].get<std::string>());
    EXPECT_TRUE(field["rejected"]);
    EXPECT_EQ(field["reject_reason"], "NotFound");
  }
}

TEST(RedactionJson, MarksEveryCandidateAndBookmarksFoundFields) {
  json answer = json::parse(RedactionJson(kInvoice, InvoiceFields()).dump());
  EXPECT_EQ(answer["apply_marks"], true);
  // Number, date, supplier, total, two line amounts, and the first item line for the items.
  EXPECT_EQ(answer["marks"].size(), 7u);
  // One fewer than the marks, because the two line amounts share a single bookmark.
  EXPECT_EQ(answer["bookmarks"].size(), 6u);
  EXPECT_EQ(answer["marks"][0]["area"]["page_number"], 1);
  EXPECT_LT(answer["marks"][0]["area"]["top"].get<double>(),
            answer["marks"][0]["area"]["bottom"].get<double>());
}

// Three modules give five errors: an empty delimiter, a missing header and an unknown argument in
// the first, then an unknown module, then a format that is not a string. The parsed object sorts
// "colour" before "delimiter", so the expected order is not that of its keys.
TEST(CheckTemplate, ReportsEveryProblemInTemplateOrder) {
  json bad = json::parse(R"({"modules": [
      {"id": "csv-fields", "arguments": {"delimiter": "", "colour": "red"}},
      {"id": "no-such-module"},
      {"id": "dates", "arguments": {"format": 5}}]})");
  TemplateCheck check = CheckTemplate(bad);
  // Even one bad module leaves the field list empty.
  EXPECT_TRUE(check.fields.empty());
  json errors = json::parse(check.errors.dump());
  ASSERT_EQ(errors.size(), 5u) << errors.dump();
  EXPECT_EQ(errors[0]["module_id"], "csv-fields");
  EXPECT_EQ(errors[0]["argument_name"], "delimiter");
  EXPECT_EQ(errors[0]["messages"][0], "Argument must not be empty.");
  EXPECT_EQ(errors[1]["argument_name"], "header");
  EXPECT_EQ(errors[1]["messages"][0], "Argument is required.");
  EXPECT_EQ(errors[2]["argument_name"], "colour");
  EXPECT_EQ(errors[2]["argument_value"], "red");
  EXPECT_EQ(errors[3]["module_id"], "no-such-module");
  // An unknown module is an error of the module as a whole, so no argument is named.
  EXPECT_FALSE(errors[3].contains("argument_name"));
  // The number 5 is reported as the text "5".
  EXPECT_EQ(errors[4]["argument_value"], "5");
}

// In turn: not an object, no modules, modules that are not an array, an empty array, and a module
// that is not an object.
TEST(CheckTemplate, RefusesShapesThatAreNotTemplates) {
  for (const char* text :
       {"[]", "{}", R"({"modules": {}})", R"({"modules": []})", R"({"modules": [1]})"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(CheckTemplate(json::parse(text)).errors.empty());
  }
}

// The upper-case id must be accepted, and "Name; Email" splits at the delimiter with the blank
// removed. The alias changes the name to "Mail" while the source stays "Email". The dates module
// needs no arguments and adds the third field.
TEST(CheckTemplate, GivesTheFieldsOfASoundTemplateWithAliases) {
  json good = json::parse(R"({"modules": [
      {"id": "CSV-FIELDS", "arguments": {"delimiter": ";", "header": "Name; Email"},
       "field_aliases": [{"field": "Email", "alias": "Mail"}]},
      {"id": "dates"}]})");
  TemplateCheck check = CheckTemplate(good);
  EXPECT_TRUE(check.errors.empty()) << check.errors.dump();
  ASSERT_EQ(check.fields.size(), 3u);
  EXPECT_EQ(check.fields[0].name, "Name");
  EXPECT_EQ(check.fields[1].source, "Email");
  EXPECT_EQ(check.fields[1].name, "Mail");
  EXPECT_EQ(check.fields[2].name, "Date");
}

}  // namespace
}  // namespace pelko::emulator
