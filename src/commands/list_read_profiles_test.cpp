#include "commands/list_read_profiles.h"

#include <gtest/gtest.h>

#include <sstream>

#include "testing/fake_resource_clients.h"

namespace pelko {
namespace {

TEST(ListReadProfilesCmd, PrintsNamesAndLanguagesOrSaysThereAreNone) {
  const Error unavailable = Error::New("Get \"/readprofiles\": service unavailable");
  const ReadProfileList profiles = {
      {"default", {"eng"}, {{"name", "default"}}},
      {"bare", {}, {{"name", "bare"}}},
      {"multi", {"eng", "deu", "fra"}, {{"name", "multi"}}},
  };
  const struct Case {
    const char* name;
    ReadProfileList list;
    Error getAllErr;
    std::string format;
    std::string out;
  } cases[] = {
      {"none, in the command's own words", {}, {}, "table", "No read-profiles found.\n"},
      {"languages joined in the service's order; none an empty cell",
       profiles,
       {},
       "table",
       "  Name     Languages      \n"
       "---------------------------\n"
       "  default  eng            \n"
       "  bare                    \n"
       "  multi    eng, deu, fra  \n"},
      {"csv: the joined languages one field",
       profiles,
       {},
       "csv",
       "Name,Languages\ndefault,eng\nbare,\nmulti,\"eng, deu, fra\"\n"},
      {"listing fails: nothing printed", {}, unavailable, "table", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fake = std::make_shared<FakeReadProfiles>();
    fake->list = c.list;
    fake->getAllErr = c.getAllErr;
    ListReadProfilesCmd cmd;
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
