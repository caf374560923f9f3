/*
 * Builds rejections in memory and compares the complete report text, since order, indentation and
 * line breaks are part of the result. One table covers entries that decode and another those that
 * do not; a separate test covers the choice between detail and title.
 */
#include "client/build_detailed_error_message.h"

#include <gtest/gtest.h>

#include "net/error_checker.h"

namespace pelko {
namespace {

using nlohmann::json;

// Makes the typed error that buildDetailedErrorMessage requires, with the response's own text as
// its message. The defaults let a case name just its entries.
Error rejection(std::vector<json> errors, std::string detail = "D", std::string title = "T") {
  DetailedErrorResponse r;
  r.Errors = std::move(errors);
  r.Title = std::move(title);
  r.Detail = std::move(detail);
  r.Status = 400;
  return Error::Typed(r.Text(), r);
}

// The D is the default detail of `rejection`, so the reports in the table below all start with
// this line.
constexpr char kHead[] = "Extractor creation failed with the following error: D\n";

TEST(BuildDetailedErrorMessage, ReportsEntriesByModule) {
  // In nlohmann::json a brace list whose items are all pairs starting with a string becomes an
  // object, otherwise an array. With no messages, an entry without an argument name still prints
  // its two spaces, because joining nothing gives empty text, while a named one prints nothing. A
  // null among the messages counts as an empty string, which leaves two spaces after the colon.
  const struct Case {
    const char* name;
    std::vector<json> errors;
    std::string report;
  } cases[] = {
      {"no entries", {}, kHead},
      {"parameter lines and a joined line",
       {{{"Module_ID", "m1"},
         {"Argument_Name", "a"},
         {"Argument_Value", "v"},
         {"Messages", {"x", "y"}}},
        {{"Module_ID", "m2"}, {"Messages", {"x", "y"}}}},
       std::string(kHead) + "\nModule m1:\n"
                            "  Parameter \"a\": x (specified \"v\")\n"
                            "  Parameter \"a\": y (specified \"v\")\n"
                            "\nModule m2:\n"
                            "  x, y\n"},
      {"groups in order of first appearance, entries in the service's order",
       {{{"Module_ID", "b"}, {"Messages", {"1"}}},
        {{"Module_ID", "a"}, {"Messages", {"2"}}},
        {{"Module_ID", "b"}, {"Messages", {"3"}}}},
       std::string(kHead) + "\nModule b:\n  1\n  3\n\nModule a:\n  2\n"},
      {"entries without a module gather under (not found)",
       {{{"Messages", {"lost"}}}, {{"Module_ID", ""}, {"Messages", {"also"}}}},
       std::string(kHead) + "\nModule (not found):\n  lost\n  also\n"},
      {"an empty argument name gives a joined line despite a value",
       {{{"Module_ID", "m"},
         {"Argument_Name", ""},
         {"Argument_Value", "v"},
         {"Messages", {"p", "q"}}}},
       std::string(kHead) + "\nModule m:\n  p, q\n"},
      {"no messages: two spaces, or no parameter line",
       {{{"Module_ID", "m"}}, {{"Module_ID", "m"}, {"Argument_Name", "a"}, {"Messages", json()}}},
       std::string(kHead) + "\nModule m:\n  \n"},
      {"member names in any letter case; unknown members and path ignored",
       {{{"module_id", "m"},
         {"argument_name", "a"},
         {"ARGUMENT_VALUE", "v"},
         {"messages", {"bad", nullptr}},
         {"path", "/x"},
         {"extra", 1}}},
       std::string(kHead) + "\nModule m:\n"
                            "  Parameter \"a\": bad (specified \"v\")\n"
                            "  Parameter \"a\":  (specified \"v\")\n"},
      {"null members stay empty",
       {{{"Module_ID", nullptr}, {"Messages", {"n"}}, {"Path", nullptr}}},
       std::string(kHead) + "\nModule (not found):\n  n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Error report = buildDetailedErrorMessage(rejection(c.errors));
    EXPECT_EQ(report.Text(), c.report);
    // The report neither wraps the rejection nor keeps its type, so a caller that needs the
    // response must hold on to the original error.
    EXPECT_TRUE(report.Cause().ok()) << "a plain error";
    EXPECT_EQ(report.As<DetailedErrorResponse>(), nullptr);
  }
}

// An empty detail counts as missing, and the title takes its place in the first line.
TEST(BuildDetailedErrorMessage, UsesTheTitleWhenTheDetailIsEmpty) {
  EXPECT_EQ(buildDetailedErrorMessage(rejection({}, "", "Bad template")).Text(),
            "Extractor creation failed with the following error: Bad template\n");
}

TEST(BuildDetailedErrorMessage, FallsBackWhenEntriesDoNotDecode) {
  // Each row puts a wrong type in one place. The last row starts with a good entry to show that it
  // is not reported when a later one fails.
  const struct Case {
    const char* name;
    std::vector<json> errors;
  } cases[] = {
      {"messages a single string", {{{"Module_ID", "m"}, {"Messages", "one"}}}},
      {"path not a string", {{{"Module_ID", "m"}, {"Path", 3}}}},
      {"module id a number", {{{"Module_ID", 7}}}},
      {"message element not a string", {{{"Messages", {"a", 1}}}}},
      {"entry not an object", {json("oops")}},
      {"a bad entry after a good one",
       {{{"Module_ID", "m"}, {"Messages", {"x"}}}, {{"Argument_Value", false}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Error rejected = rejection(c.errors, "the detail");
    Error report = buildDetailedErrorMessage(rejected);
    EXPECT_EQ(report.Text(), "could not deserialise response from server: the detail");
    // Checks identity rather than equal text: the cause must be the very error passed in.
    EXPECT_TRUE(report.Cause().SameAs(rejected)) << "wraps the rejection itself";
  }
}

}  // namespace
}  // namespace pelko
