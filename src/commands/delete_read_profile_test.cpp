/*
 * Runs DeleteReadProfileCmd::Execute against a fake client and compares the error and the recorded
 * calls with each row. Besides the plain success and failure paths, it pins down that the lookup
 * ignores letter case while the deletion carries the name as it was typed.
 */
#include "commands/delete_read_profile.h"

#include <gtest/gtest.h>

#include "testing/fake_resource_clients.h"

namespace pelko {
namespace {

using Calls = std::vector<std::string>;

TEST(DeleteReadProfileCmd, DeletesANameTheAccountHoldsIgnoringCaseAsTyped) {
  const Error unavailable = Error::New("Get \"/readprofiles\": service unavailable");
  const Error refused = Error::New("Delete \"/readprofiles/foo\": 409 conflict");
  const struct Case {
    const char* name;
    std::string target;
    Error getAllErr;
    Error deleteErr;
    std::string err;
    Calls calls;
  } cases[] = {
      {"held", "foo", {}, {}, "", {"GetAll", "Delete foo"}},
      {"other case: sent as typed", "FOO", {}, {}, "", {"GetAll", "Delete FOO"}},
      {"case beyond ASCII", "ÄRZTE", {}, {}, "", {"GetAll", "Delete ÄRZTE"}},
      {"not held", "fo", {}, {}, "there is no read profile named 'fo'", {"GetAll"}},
      {"listing fails", "foo", unavailable, {}, unavailable.Text(), {"GetAll"}},
      {"deletion fails", "foo", {}, refused, refused.Text(), {"GetAll", "Delete foo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fake = std::make_shared<FakeReadProfiles>();
    // "ärzte" is held in lower case and asked for as "ÄRZTE", which a comparison folding only
    // ASCII letters would miss.
    fake->list = {{"default", {"eng"}}, {"foo", {"deu"}}, {"ärzte", {"deu"}}};
    fake->getAllErr = c.getAllErr;
    fake->deleteErrs = {c.deleteErr};
    DeleteReadProfileCmd cmd;
    cmd.Client = fake;
    cmd.ReadProfileName = c.target;
    Error err = cmd.Execute(Context::Background());
    EXPECT_EQ(err.Text(), c.err);
    // In rows with a scripted failure the very error given to the fake must come back, not merely
    // one with the same text.
    if (c.getAllErr || c.deleteErr) {
      EXPECT_TRUE(err.SameAs(c.getAllErr ? c.getAllErr : c.deleteErr)) << "passed on unchanged";
    }
    EXPECT_EQ(fake->calls, c.calls);
  }
}

}  // namespace
}  // namespace pelko
