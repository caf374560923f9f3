#include "commands/create_extractor_template.h"

#include <gtest/gtest.h>

#include "testing/fake_resource_clients.h"
#include "testing/test_writers.h"

namespace pelko {
namespace {

Module module(std::string id, std::vector<ModuleParameter> parameters = {}) {
  Module m;
  m.ID = std::move(id);
  m.Parameters = std::move(parameters);
  return m;
}

ModuleParameter parameter(std::string id, bool required) {
  ModuleParameter p;
  p.ID = std::move(id);
  p.Required = required;
  return p;
}

TEST(CreateExtractorTemplateCmd, WritesTheTemplateOnlyWhenEveryModuleIsKnown) {
  const Error unavailable = Error::New("Get \"/modules\": service unavailable");
  const ModuleList modules = {
      module("csv-fields",
             {parameter("header", true), parameter("quote", false), parameter("delimiter", true)}),
      module("dates"),
      module("Dates", {parameter("format", true)}),
  };
  const struct Case {
    const char* name;
    std::vector<std::string> ids;
    Error getAllErr;
    std::string err;
    std::string written;
  } cases[] = {
      {"required parameters only, by name; the service's case; the first match",
       {"CSV-FIELDS", "DATES"},
       {},
       "",
       "{\n"
       "  \"modules\": [\n"
       "    {\n"
       "      \"id\": \"csv-fields\",\n"
       "      \"arguments\": {\n"
       "        \"delimiter\": \"\",\n"
       "        \"header\": \"\"\n"
       "      }\n"
       "    },\n"
       "    {\n"
       "      \"id\": \"dates\"\n"
       "    }\n"
       "  ]\n"
       "}"},
      {"an id given twice gives two entries",
       {"dates", "dates"},
       {},
       "",
       "{\n  \"modules\": [\n    {\n      \"id\": \"dates\"\n    },\n"
       "    {\n      \"id\": \"dates\"\n    }\n  ]\n}"},
      {"unknown ids named as typed, in order, repeats too; nothing written",
       {"u1", "dates", "U2", "u1"},
       {},
       "the following modules could not be found: u1, U2, u1",
       ""},
      {"listing fails: nothing written", {"dates"}, unavailable, unavailable.Text(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fake = std::make_shared<FakeModules>();
    fake->list = modules;
    fake->getAllErr = c.getAllErr;
    auto output = std::make_shared<StringWriter>();
    CreateExtractorTemplateCmd cmd;
    cmd.Client = fake;
    cmd.ModuleIds = c.ids;
    cmd.Output = output;
    Error err = cmd.Execute(Context::Background());
    EXPECT_EQ(err.Text(), c.err);
    if (c.getAllErr) {
      EXPECT_TRUE(err.SameAs(c.getAllErr)) << "passed on unchanged";
    }
    EXPECT_EQ(output->Text(), c.written);
    EXPECT_EQ(output->Writes(), c.written.empty() ? 0 : 1) << "the template goes out in one write";
    EXPECT_EQ(fake->calls, std::vector<std::string>{"GetAll"});
  }
}

TEST(CreateExtractorTemplateCmd, AFailedWriteIsTheError) {
  auto fake = std::make_shared<FakeModules>();
  fake->list = {module("dates")};
  CreateExtractorTemplateCmd cmd;
  cmd.Client = fake;
  cmd.ModuleIds = {"dates"};
  cmd.Output = std::make_shared<FailingWriter>();
  EXPECT_EQ(cmd.Execute(Context::Background()).Text(), "write out: no space left on device");
}

}  // namespace
}  // namespace pelko
