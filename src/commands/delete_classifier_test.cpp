/*
 * Runs DeleteClassifierCmd::Execute on a fake client that records its calls, setting the command's
 * fields directly so that neither flags nor credentials are involved. Each row scripts the fake's
 * errors and states the error text and the calls expected.
 */
#include "commands/delete_classifier.h"

#include <gtest/gtest.h>

#include "testing/fake_resource_clients.h"

namespace pelko {
namespace {

using Calls = std::vector<std::string>;

TEST(DeleteClassifierCmd, DeletesOnlyANameTheAccountHoldsExactly) {
  const Error unavailable = Error::New("Get \"/classifiers\": service unavailable");
  const Error refused = Error::New("Delete \"/classifiers/foo\": 409 conflict");
  const struct Case {
    const char* name;
    std::string target;
    Error getAllErr;
    Error deleteErr;
    std::string err;
    // Compared in full and in order, so a lone "GetAll" proves that no deletion was sent.
    Calls calls;
  } cases[] = {
      {"held", "foo", {}, {}, "", {"GetAll", "Delete foo"}},
      {"letter case matters", "Foo", {}, {}, "there is no classifier named 'Foo'", {"GetAll"}},
      {"a prefix is not the name", "fo", {}, {}, "there is no classifier named 'fo'", {"GetAll"}},
      {"listing fails", "foo", unavailable, {}, unavailable.Text(), {"GetAll"}},
      {"deletion fails", "foo", {}, refused, refused.Text(), {"GetAll", "Delete foo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fake = std::make_shared<FakeClassifiers>();
    fake->list = {{"bar"}, {"foo"}};
    fake->getAllErr = c.getAllErr;
    fake->deleteErrs = {c.deleteErr};
    DeleteClassifierCmd cmd;
    cmd.Client = fake;
    cmd.ClassifierName = c.target;
    Error err = cmd.Execute(Context::Background());
    EXPECT_EQ(err.Text(), c.err);
    // Equal text is not enough here: the client's own error must come back. An empty Error means
    // success and tests false.
    if (c.getAllErr || c.deleteErr) {
      EXPECT_TRUE(err.SameAs(c.getAllErr ? c.getAllErr : c.deleteErr)) << "passed on unchanged";
    }
    EXPECT_EQ(fake->calls, c.calls);
  }
}

}  // namespace
}  // namespace pelko
