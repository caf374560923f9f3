/*
 * Runs ListDocumentsCmd against a fake client and compares its exact output, its error and the
 * calls it made. The client is assigned directly, so initFromArgs and the flag parsing are not
 * exercised.
 */
#include "commands/list_documents.h"

#include <gtest/gtest.h>

#include <sstream>

#include "testing/fake_resource_clients.h"

namespace pelko {
namespace {

TEST(ListDocumentsCmd, PrintsIdSizeTypeAndHashOrSaysThereAreNone) {
  const Error unavailable = Error::New("Get \"/documents\": service unavailable");
  // A size of 0 and an id made of digits sit beside a longer row, which makes the alignment of
  // both columns visible.
  const Document digits{"7", 0, "ab", "png", {{"id", "7"}}};
  const Document named{"doc-b", 20480, "cd", "pdf", {{"id", "doc-b"}}};
  const struct Case {
    const char* name;
    DocumentList list;
    Error getAllErr;
    std::string format;
    std::string out;
  } cases[] = {
      {"none", {}, {}, "table", "No documents found.\n"},
      {"type before hash; numbers, an id of digits too, to the right",
       {digits, named},
       {},
       "table",
       "  ID     Size   Type  SHA256  \n"
       "---------------------------------\n"
       "      7      0  png   ab      \n"
       "  doc-b  20480  pdf   cd      \n"},
      {"jsonl: the service's objects, one a line",
       {digits, named},
       {},
       "jsonl",
       "{\"id\":\"7\"}\n{\"id\":\"doc-b\"}\n"},
      {"none as jsonl is nothing at all", {}, {}, "jsonl", ""},
      {"listing fails: nothing printed", {}, unavailable, "table", ""},
  };
  // Each case gets its own fake, command and stream, so neither output nor recorded calls add up
  // across cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fake = std::make_shared<FakeDocuments>();
    fake->list = c.list;
    fake->getAllErr = c.getAllErr;
    ListDocumentsCmd cmd;
    cmd.Client = fake;
    cmd.Format = c.format;
    std::ostringstream out;
    Error err = cmd.Execute(Context::Background(), out);
    // For cases without a client error this compares with an empty Error, so it checks success
    // too.
    EXPECT_TRUE(err.SameAs(c.getAllErr)) << err.Text();
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(fake->calls, std::vector<std::string>{"GetAll"});
  }
}

}  // namespace
}  // namespace pelko
