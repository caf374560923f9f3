#include "commands/list_modules.h"

#include <gtest/gtest.h>

#include <sstream>

#include "testing/fake_resource_clients.h"

namespace pelko {
namespace {

Module module(std::string id, std::string name, std::string summary) {
  Module m;
  m.ID = std::move(id);
  m.Name = std::move(name);
  m.Summary = std::move(summary);
  m.Raw = {{"id", m.ID}};
  return m;
}

TEST(ListModulesCmd, PrintsNameIdAndSummaryOrSaysThereAreNone) {
  const Error unavailable = Error::New("Get \"/modules\": service unavailable");
  const struct Case {
    const char* name;
    ModuleList list;
    Error getAllErr;
    std::string format;
    std::string out;
  } cases[] = {
      {"none", {}, {}, "table", "No modules found.\n"},
      {"name before id, an empty summary an empty cell",
       {module("csv-fields", "CSV fields", ""), module("dates", "Dates", "Finds dates")},
       {},
       "table",
       "  Name        ID          Summary      \n"
       "-----------------------------------------\n"
       "  CSV fields  csv-fields               \n"
       "  Dates       dates       Finds dates  \n"},
      {"csv in the table's columns",
       {module("dates", "Dates", "Finds dates")},
       {},
       "csv",
       "Name,ID,Summary\nDates,dates,Finds dates\n"},
      {"listing fails: nothing printed", {}, unavailable, "table", ""},
      {"listing fails as csv: not even the header", {}, unavailable, "csv", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fake = std::make_shared<FakeModules>();
    fake->list = c.list;
    fake->getAllErr = c.getAllErr;
    ListModulesCmd cmd;
    cmd.Client = fake;
    cmd.Format = c.format;
    std::ostringstream out;
    Error err = cmd.Execute(Context::Background(), out);
    EXPECT_TRUE(err.SameAs(c.getAllErr)) << err.Text();
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(fake->calls, std::vector<std::string>{"GetAll"});
  }
}

}  // namespace
}  // namespace pelko
