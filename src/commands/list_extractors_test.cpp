/*
 * Checks the text, error and client calls of ListExtractorsCmd with a fake client, without going
 * through initFromArgs or the command line.
 */
#include "commands/list_extractors.h"

#include <gtest/gtest.h>

#include <sstream>

#include "testing/fake_resource_clients.h"

namespace pelko {
namespace {

TEST(ListExtractorsCmd, PrintsNamesOrSaysThereAreNone) {
  // The command must pass this error on unchanged; the failing cases also expect no output at all,
  // in either format.
  const Error unavailable = Error::New("Get \"/extractors\": service unavailable");
  const struct Case {
    const char* name;
    ExtractorList list;
    Error getAllErr;
    std::string format;
    std::string out;
  } cases[] = {
      {"none", {}, {}, "table", "No extractors found.\n"},
      {"names in the service's order, untouched",
       {{"zeta"}, {"Alpha Beta"}, {"Größe"}},
       {},
       "table",
       "zeta\nAlpha Beta\nGröße\n"},
      {"none as json is an empty array, not the sentence", {}, {}, "json", "[]\n"},
      {"listing fails: nothing printed", {}, unavailable, "table", ""},
      {"listing fails in another format: not even []", {}, unavailable, "json", ""},
  };
  // The trace adds the case's name to a failure, which would otherwise point at the same lines for
  // each case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fake = std::make_shared<FakeExtractors>();
    fake->list = c.list;
    fake->getAllErr = c.getAllErr;
    ListExtractorsCmd cmd;
    cmd.Client = fake;
    cmd.Format = c.format;
    std::ostringstream out;
    Error err = cmd.Execute(Context::Background(), out);
    EXPECT_TRUE(err.SameAs(c.getAllErr)) << err.Text();
    EXPECT_EQ(out.str(), c.out);
    // Exactly one recorded "GetAll" means the command neither repeats the request nor makes
    // another.
    EXPECT_EQ(fake->calls, std::vector<std::string>{"GetAll"});
  }
}

}  // namespace
}  // namespace pelko
