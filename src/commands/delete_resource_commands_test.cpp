// The commands that delete one named resource after checking that the account holds it.

#include <gtest/gtest.h>

#include "commands/delete_classifier.h"
#include "commands/delete_extractor.h"
#include "commands/delete_read_profile.h"
#include "testing/fake_resource_clients.h"

namespace pelko {
namespace {

using Calls = std::vector<std::string>;

// What a test needs of one command: its types, the field the name goes in, the noun of its
// message, the service path its client's errors name, and what the account holds ("foo" among
// them, "fo" not).
struct DeleteClassifier {
  // Ends up in the name of the generated test suite, by way of TraitsName.
  static constexpr const char* kTitle = "Classifier";
  using Cmd = DeleteClassifierCmd;
  using Fake = FakeClassifiers;
  // A pointer to member lets the shared test body set the name, although the field is called
  // differently in each command.
  static constexpr auto kName = &Cmd::ClassifierName;
  static constexpr const char* kNoun = "classifier";
  static constexpr const char* kPath = "/classifiers";
  // Builds a new list on each call, so every case starts from the same holdings.
  static ClassifierList Held() { return {{"bar"}, {"foo"}}; }
};

// Must offer the same member names as the other traits types, since ExpectDeletions and the typed
// tests look them up by name.
struct DeleteExtractor {
  static constexpr const char* kTitle = "Extractor";
  using Cmd = DeleteExtractorCmd;
  using Fake = FakeExtractors;
  static constexpr auto kName = &Cmd::ExtractorName;
  static constexpr const char* kNoun = "extractor";
  static constexpr const char* kPath = "/extractors";
  static ExtractorList Held() { return {{"bar"}, {"foo"}}; }
};

struct DeleteReadProfile {
  static constexpr const char* kTitle = "ReadProfile";
  using Cmd = DeleteReadProfileCmd;
  using Fake = FakeReadProfiles;
  static constexpr auto kName = &Cmd::ReadProfileName;
  // Written with a space as in the command's message, unlike the path below.
  static constexpr const char* kNoun = "read profile";
  static constexpr const char* kPath = "/readprofiles";
  static ReadProfileList Held() {
    // skip
    return {{"default", {"eng"}}, {"foo", {"deu"}}, {"ärzte", {"deu"}}};
  }
};

// One row: the name to delete, the errors the fake returns, and the outcome. An empty err means
// success, and calls lists the client calls in order.
struct DeleteCase {
  const char* name;
  std::string target;
  Error getAllErr;
  Error deleteErr;
  std::string err;
  Calls calls;
};

// Runs each row with its own fake and command, so that no recorded call or leftover error carries
// over. T supplies the types, the holdings and the name field.
template <typename T>
void ExpectDeletions(const std::vector<DeleteCase>& cases) {
  for (const DeleteCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto fake = std::make_shared<typename T::Fake>();
    fake->list = T::Held();
    fake->getAllErr = c.getAllErr;
    fake->deleteErrs = {c.deleteErr};
    typename T::Cmd cmd;
    cmd.Client = fake;
    // Writes the target into whichever field T::kName points to.
    cmd.*T::kName = c.target;
    Error err = cmd.Execute(Context::Background());
    EXPECT_EQ(err.Text(), c.err);
    if (c.getAllErr || c.deleteErr) {
      // A listing error takes precedence, because the command then never gets as far as deleting.
      EXPECT_TRUE(err.SameAs(c.getAllErr ? c.getAllErr : c.deleteErr)) << "passed on unchanged";
    }
    EXPECT_EQ(fake->calls, c.calls);
  }
}

std::string unavailable(const char* path) {
  return "Get \"" + std::string(path) + "\": service unavailable";
}

// The path ends in the fixed name foo, so this text suits only rows whose target is "foo".
std::string refused(const char* path) {
  return "Delete \"" + std::string(path) + "/foo\": 409 conflict";
}

// Has to match the commands' wording to the letter: "read profile" and "fo" give "there is no read
// profile named 'fo'".
std::string notHeld(const char* noun, const std::string& name) {
  return "there is no " + std::string(noun) + " named '" + name + "'";
}

// GoogleTest calls GetName for each type in the list. The index is ignored, so suites end in a
// title such as "Classifier" instead of a number.
struct TraitsName {
  template <typename T>
  static std::string GetName(int) {
    return T::kTitle;
  }
};

// The fixture is empty, but typed tests need a class template to be instantiated per type.
template <typename T>
class DeleteNamedResourceCmd : public ::testing::Test {};
using AllDeletions = ::testing::Types<DeleteClassifier, DeleteExtractor, DeleteReadProfile>;
TYPED_TEST_SUITE(DeleteNamedResourceCmd, AllDeletions, TraitsName);

// Holds the rows whose outcome does not depend on how letter case is treated, so they apply to all
// three commands.
TYPED_TEST(DeleteNamedResourceCmd, DeletesOnlyANameTheAccountHolds) {
  const Error unavailableErr = Error::New(unavailable(TypeParam::kPath));
  const Error refusedErr = Error::New(refused(TypeParam::kPath));
  ExpectDeletions<TypeParam>({
      {"held", "foo", {}, {}, "", {"GetAll", "Delete foo"}},
      {"a prefix is not the name", "fo", {}, {}, notHeld(TypeParam::kNoun, "fo"), {"GetAll"}},
      {"listing fails", "foo", unavailableErr, {}, unavailableErr.Text(), {"GetAll"}},
      {"deletion fails", "foo", {}, refusedErr, refusedErr.Text(), {"GetAll", "Delete foo"}},
  });
}

// Classifier and extractor names are matched byte for byte.
template <typename T>
class DeleteExactlyNamedResourceCmd : public ::testing::Test {};
using ExactDeletions = ::testing::Types<DeleteClassifier, DeleteExtractor>;
// Read profiles are left out because their lookup accepts "Foo" for "foo".
TYPED_TEST_SUITE(DeleteExactlyNamedResourceCmd, ExactDeletions, TraitsName);

TYPED_TEST(DeleteExactlyNamedResourceCmd, LetterCaseMatters) {
  ExpectDeletions<TypeParam>({
      {"letter case matters", "Foo", {}, {}, notHeld(TypeParam::kNoun, "Foo"), {"GetAll"}},
  });
}

// An untyped test, as read profiles are the one kind here matched without regard to case. The
// recorded call shows the typed spelling.
TEST(DeleteReadProfileCmd, FindsTheNameIgnoringCaseAndSendsItAsTyped) {
  ExpectDeletions<DeleteReadProfile>({
      {"other case: sent as typed", "FOO", {}, {}, "", {"GetAll", "Delete FOO"}},
      {"case beyond ASCII", "ÄRZTE", {}, {}, "", {"GetAll", "Delete ÄRZTE"}},
  });
}

}  // namespace
}  // namespace pelko
