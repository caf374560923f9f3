// The commands that list one kind of the account's resources.

#include <gtest/gtest.h>

#include <sstream>

#include "commands/list_classifiers.h"
#include "commands/list_documents.h"
#include "commands/list_extractors.h"
#include "commands/list_modules.h"
#include "commands/list_read_profiles.h"
#include "testing/fake_resource_clients.h"

namespace pelko {
namespace {

// What a test needs of one command: its types, the sentence of an empty table, and the service
// path its client's errors name.
struct ListClassifiers {
  // Serves as the suffix of the typed test's name through TraitsName.
  static constexpr const char* kTitle = "Classifiers";
  using Cmd = ListClassifiersCmd;
  using Fake = FakeClassifiers;
  static constexpr const char* kNone = "No classifiers found.\n";
  static constexpr const char* kPath = "/classifiers";
};

struct ListExtractors {
  static constexpr const char* kTitle = "Extractors";
  using Cmd = ListExtractorsCmd;
  using Fake = FakeExtractors;
  static constexpr const char* kNone = "No extractors found.\n";
  // The path appears only in the text of the made-up error; no request is sent to it.
  static constexpr const char* kPath = "/extractors";
};

struct ListDocuments {
  static constexpr const char* kTitle = "Documents";
  using Cmd = ListDocumentsCmd;
  using Fake = FakeDocuments;
  static constexpr const char* kNone = "No documents found.\n";
  static constexpr const char* kPath = "/documents";
};

struct ListModules {
  static constexpr const char* kTitle = "Modules";
  using Cmd = ListModulesCmd;
  using Fake = FakeModules;
  static constexpr const char* kNone = "No modules found.\n";
  static constexpr const char* kPath = "/modules";
};

struct ListReadProfiles {
  static constexpr const char* kTitle = "ReadProfiles";
  using Cmd = ListReadProfilesCmd;
  using Fake = FakeReadProfiles;
  // The hyphen belongs to the expected sentence, though kTitle and kPath spell the resource
  // without one.
  static constexpr const char* kNone = "No read-profiles found.\n";
  static constexpr const char* kPath = "/readprofiles";
};

// Takes the list type from the fake's own member, so the cases follow the fake when that type
// changes.
template <typename T>
using ListOf = decltype(T::Fake::list);

// One row of a listing test. The fields are filled by position, so the rows below depend on this
// order: name, list, error, format, expected output.
template <typename T>
struct ListCase {
  const char* name;
  ListOf<T> list;
  // Left empty for a listing that succeeds.
  Error getAllErr;
  std::string format;
  std::string out;
};

// Each case lists once; the error, if any, is the client's own.
template <typename T>
void ExpectListings(const std::vector<ListCase<T>>& cases) {
  for (const ListCase<T>& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fake and command per case keep recorded calls and settings from carrying over to the
    // next one.
    auto fake = std::make_shared<typename T::Fake>();
    fake->list = c.list;
    fake->getAllErr = c.getAllErr;
    typename T::Cmd cmd;
    // The fake is set directly in place of initFromArgs, so these tests need no flags or
    // credentials and do not cover that method.
    cmd.Client = fake;
    cmd.Format = c.format;
    std::ostringstream out;
    Error err = cmd.Execute(Context::Background(), out);
    // One comparison serves both outcomes: a case without an error expects an empty one, and a
    // failing case expects the client's error itself, not a wrapped version.
    EXPECT_TRUE(err.SameAs(c.getAllErr)) << err.Text();
    EXPECT_EQ(out.str(), c.out);
    // The whole call record is compared, so a second listing or a call of another kind would fail
    // the case.
    EXPECT_EQ(fake->calls, std::vector<std::string>{"GetAll"});
  }
}

// Gives the typed tests readable names in place of the numbers GoogleTest uses by default, for
// example "ListCmd/Documents".
struct TraitsName {
  template <typename T>
  static std::string GetName(int) {
    return T::kTitle;
  }
};

template <typename T>
class ListCmd : public ::testing::Test {};
using AllListings =
    ::testing::Types<ListClassifiers, ListExtractors, ListDocuments, ListModules, ListReadProfiles>;
// Each TYPED_TEST of this suite is instantiated once per type in AllListings, so a new list
// command joins these checks by adding its traits there.
TYPED_TEST_SUITE(ListCmd, AllListings, TraitsName);

// Holds the behaviour the commands share when there is nothing to list. The expectations mention
// no columns, which is why they can run for every type.
TYPED_TEST(ListCmd, SaysThereAreNoneOnlyInATableAndPrintsNothingWhenTheListingFails) {
  const Error unavailable =
      Error::New("Get \"" + std::string(TypeParam::kPath) + "\": service unavailable");
  // The list is empty in all rows, so the format and the error alone decide the output. Comparing
  // with an empty string in the failing rows also catches a header or bracket written before the
  // error is noticed.
  ExpectListings<TypeParam>({
      {"none", {}, {}, "table", TypeParam::kNone},
      {"none as json is an empty array, not the sentence", {}, {}, "json", "[]\n"},
      {"none as jsonl is nothing at all", {}, {}, "jsonl", ""},
      {"listing fails: nothing printed", {}, unavailable, "table", ""},
      {"listing fails as json: not even []", {}, unavailable, "json", ""},
      {"listing fails as csv: not even the header", {}, unavailable, "csv", ""},
  });
}

// Classifiers and extractors are listed by name alone.
template <typename T>
class ListNamesCmd : public ::testing::Test {};
using NameListings = ::testing::Types<ListClassifiers, ListExtractors>;
// Limited to the two commands whose table format is plain lines; the others lay out columns and
// have tests of their own below.
TYPED_TEST_SUITE(ListNamesCmd, NameListings, TraitsName);

// The names are out of alphabetical order and include a blank and non-ASCII letters, so sorting,
// trimming or re-encoding would show.
TYPED_TEST(ListNamesCmd, PrintsTheNamesOneALine) {
  ExpectListings<TypeParam>({
      {"names in the service's order, untouched",
       {{"zeta"}, {"Alpha Beta"}, {"Größe"}},
       {},
       "table",
       "zeta\nAlpha Beta\nGröße\n"},
  });
}

// Compares the rendered text exactly, including padding and the trailing blanks of each line.
TEST(ListDocumentsCmd, PrintsIdSizeTypeAndHash) {
  // The fields are id, size, hash, type and raw object, so the hash "ab" precedes "png" here while
  // the table prints the type first.
  const Document digits{"7", 0, "ab", "png", {{"id", "7"}}};
  const Document named{"doc-b", 20480, "cd", "pdf", {{"id", "doc-b"}}};
  ExpectListings<ListDocuments>({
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
  });
}

// Builds a module by member name. The raw object gets the id alone, so raw output would differ
// visibly from the table's cells.
Module module(std::string id, std::string name, std::string summary) {
  Module m;
  m.ID = std::move(id);
  m.Name = std::move(name);
  m.Summary = std::move(summary);
  m.Raw = {{"id", m.ID}};
  return m;
}

// The table and CSV cases share the column order name, id, summary, which differs from the
// id-first order of the helper's parameters.
TEST(ListModulesCmd, PrintsNameIdAndSummary) {
  ExpectListings<ListModules>({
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
  });
}

TEST(ListReadProfilesCmd, PrintsNamesAndLanguages) {
  // Covers one language, none and several, the three shapes the joined cell can take.
  const ReadProfileList profiles = {
      {"default", {"eng"}, {{"name", "default"}}},
      {"bare", {}, {{"name", "bare"}}},
      {"multi", {"eng", "deu", "fra"}, {{"name", "multi"}}},
  };
  // The joined "eng, deu, fra" contains commas, so CSV must quote it to keep two fields per
  // record; "bare" ends in a comma because its second field is empty.
  ExpectListings<ListReadProfiles>({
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
  });
}

}  // namespace
}  // namespace pelko
