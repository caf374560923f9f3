#include "commands/create_read_profile.h"

#include <gtest/gtest.h>

#include "testing/fake_resource_clients.h"

namespace pelko {
namespace {

TEST(CreateReadProfileCmd, SendsTheLanguagesInTheirOrderUnchecked) {
  const Error refused = Error::New("unknown language 'xx'");
  const struct Case {
    const char* name;
    std::vector<std::string> languages;
    Error createErr;
    std::string call;
  } cases[] = {
      {"in order, repeats kept", {"eng", "deu", "eng"}, {}, "Create p: eng,deu,eng"},
      {"any text goes to the service", {"xx"}, refused, "Create p: xx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fake = std::make_shared<FakeReadProfiles>();
    fake->createErr = c.createErr;
    CreateReadProfileCmd cmd;
    cmd.Creator = fake;
    cmd.Name = "p";
    cmd.Languages = c.languages;
    Error err = cmd.Execute(Context::Background());
    EXPECT_TRUE(err.SameAs(c.createErr)) << err.Text();
    EXPECT_EQ(fake->calls, std::vector<std::string>{c.call});
  }
}

}  // namespace
}  // namespace pelko
