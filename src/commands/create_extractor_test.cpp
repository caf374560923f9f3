#include "commands/create_extractor.h"

#include <gtest/gtest.h>

#include "net/error_checker.h"
#include "testing/fake_resource_clients.h"

namespace pelko {
namespace {

Error rejection() {
  DetailedErrorResponse body;
  body.Title = "Bad Request";
  body.Detail = "invalid extractor definition";
  body.Errors = {
      {{"Module_ID", "m1"}, {"Argument_Name", "a"}, {"Argument_Value", "v"}, {"Messages", {"x"}}}};
  return Error::Typed(body.Text(), body);
}

TEST(CreateExtractorCmd, ReportsOnlyTheRejectionItselfByModule) {
  const Error rejected = rejection();
  const Error wrapped = Error::Wrap(rejected, "Post \"/extractors/x\"");
  const Error refused = Error::New("Post \"/extractors/x\": connection refused");
  const struct Case {
    const char* name;
    Error createErr;
    std::string err;
    bool passedOn;  // the very error of the client
  } cases[] = {
      {"created", {}, "", true},
      {"a rejection: the report", rejected,
       "Extractor creation failed with the following error: invalid extractor definition\n"
       "\nModule m1:\n"
       "  Parameter \"a\": x (specified \"v\")\n",
       false},
      {"a rejection inside another error is not one", wrapped, wrapped.Text(), true},
      {"any other failure", refused, refused.Text(), true},
  };
  ExtractorTemplate t;
  t.Modules = {ModuleTemplate{"m1", {}, {}}, ModuleTemplate{"m1", {}, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fake = std::make_shared<FakeExtractors>();
    fake->createErr = c.createErr;
    CreateExtractorCmd cmd;
    cmd.Creator = fake;
    cmd.ExtractorName = "x";
    cmd.Template = std::make_shared<const ExtractorTemplate>(t);
    Error err = cmd.Execute(Context::Background());
    EXPECT_EQ(err.Text(), c.err);
    EXPECT_EQ(err.SameAs(c.createErr), c.passedOn);
    EXPECT_EQ(fake->calls,
              std::vector<std::string>{
                  "CreateFromModules x: {\"modules\":[{\"id\":\"m1\"},{\"id\":\"m1\"}]}"});
  }
}

}  // namespace
}  // namespace pelko
