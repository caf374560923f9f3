// The account-management commands (list, delete, create, upload) of the real pelko-e2e binary
// against the emulator: what they print, on which stream, and which requests reach the service.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "emulator_fixture.h"
#include "run_binary.h"
#include "test_files.h"
#include "testing/temp_dir.h"

namespace pelko::e2e {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;
using nlohmann::json;

// Runs the pelko binary as a child process against the emulator and compares exit status, standard
// output, standard error and the logged requests with exact expectations. A test first seeds the
// emulator through Preload or Script and writes its input files under the work directory, then
// calls Pelko, then reads back what happened through Logged, ServiceRequests or State. The
// emulator's store and request log carry over from one run to the next within a test. Table-driven
// tests therefore depend on the order of their cases, and note the log's size before a run to see
// only that run's requests.
const std::string kPelko = PELKO_E2E_BIN;
// Pelko puts these ahead of a test's own words, so in the tests args[0] is the command and args[1]
// what it acts on.
const Words kCredentials = {"--client-id", "test-id", "--client-secret", "test-secret"};

// getline drops the line breaks and gives no extra entry after a final one: "a\nb\n" yields two
// lines, an empty text none. A missing last line break therefore goes unnoticed here; tests that
// care compare the whole text.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each test runs pelko in an empty temporary directory, against a reset emulator.
class AccountE2e : public EmulatorTest {
 protected:
  void SetUp() override {
    EmulatorTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be looked
    // for here before going on.
    if (HasFatalFailure()) return;
    work_ = temp_.path();
  }
  const fs::path& Work() const { return work_; }

  // pelko-e2e with the emulator's credentials, run in the work directory, output piped.
  RunResult Pelko(const Words& args) {
    RunOptions options;
    options.args = kCredentials;
    options.args.insert(options.args.end(), args.begin(), args.end());
    // Lets tests name files relatively, so that messages can be compared with short names such as
    // 'bad.zip' instead of a path that changes with the temporary directory.
    options.workDir = work_.string();
    return RunBinary(kPelko, options);
  }

  // Adds to what the reset emulator already holds: the classifier doctypes and the extractor
  // invoices stay, ahead of the names given here. ASSERT needs a void function and leaves only
  // this helper, so a test whose preload failed is marked as failed but still runs on.
  void Preload(const json& preload) {
    auto done = control().Preload(preload);
    ASSERT_TRUE(done.ok()) << done.error().Text();
  }

  // Every request the emulator has seen since the test began, in arrival order.
  std::vector<LoggedRequest> Logged() {
    auto log = control().RequestLog();
    // EXPECT, because ASSERT cannot be used in a function that returns a value. After a failure
    // the caller gets an empty list, so a check such as Logged().empty() would hold by itself, but
    // the test has already failed.
    EXPECT_TRUE(log.ok()) << log.error().Text();
    return log.ok() ? *log : std::vector<LoggedRequest>{};
  }

  // The service requests after the first `from` logged ones, as "METHOD /raw/path", token
  // requests left out.
  std::vector<std::string> ServiceRequests(size_t from = 0) {
    std::vector<std::string> seen;
    std::vector<LoggedRequest> log = Logged();
    // `from` counts entries of the whole log, token requests included, so it must come from
    // Logged().size() and not from the length of an earlier result of this method. With a token
    // request and one GET logged, the next run starts at 2.
    for (size_t i = from; i < log.size(); ++i) {
      if (log[i].path != "/oauth/token") seen.push_back(log[i].method + " " + log[i].path);
    }
    return seen;
  }

  json State() {
    auto state = control().State();
    EXPECT_TRUE(state.ok()) << state.error().Text();
    // After a failed request the caller gets an empty object, in which State()["classifiers"] is
    // null and has size 0.
    return state.ok() ? *state : json::object();
  }

  // Keeps the order of the emulator's state, which the tests rely on when they compare with a list
  // such as d-3, d-4.
  std::vector<std::string> StoredDocumentIds() {
    std::vector<std::string> ids;
    const json state = State();
    for (const json& d : state["documents"]) ids.push_back(d["id"]);
    return ids;
  }

  // Unlike the reset a test starts with, this also takes away doctypes and invoices, so that every
  // kind of list can be seen empty.
  void ResetToEmptyAccount() {
    Error err = control().Reset(false, /*empty=*/true);
    // An Error converts to true when something went wrong, hence ASSERT_FALSE for success.
    ASSERT_FALSE(err) << err.Text();
  }

  // The emulator gives this answer to a matching request in place of its own handling, so a
  // scripted refusal of a DELETE leaves the document stored.
  void Script(ScriptedAnswer answer) {
    Error err = control().Script(answer);
    ASSERT_FALSE(err) << err.Text();
  }

  // gtest builds a new fixture object for each test, so files written by one test are not seen by
  // another.
  TempDir temp_{"pelko-account-e2e-"};
  fs::path work_;
};

// A problem-details rejection of POST /extractors/NAME with these entries.
ScriptedAnswer Rejection(const std::string& name, json errors) {
  ScriptedAnswer a;
  a.method = "POST";
  a.path = "/extractors/" + name;
  a.status = 400;
  a.contentType = "application/problem+json";
  a.body = json{{"type", "/problems/invalid-extractor-definition"},
                {"title", "Invalid extractor definition"},
                {"status", 400},
                {"detail", "The extractor definition has errors."},
                {"errors", std::move(errors)}};
  return a;
}

// --- list ------------------------------------------------------------------------------------

TEST_F(AccountE2e, ListReadProfilesPrintsTheTableByteForByte) {
  // In nlohmann's brace syntax a list whose elements are all pairs led by a string becomes an
  // object, and other lists become arrays. So {{"name", "multi"}, ...} is an object and {"en",
  // "de", "fr"} an array; the outermost braces of the value make the array that holds the two
  // profiles.
  Preload({{"read_profiles",
            {{{"name", "default"}, {"languages", {"en"}}},
             {{"name", "multi"}, {"languages", {"en", "de", "fr"}}}}}});
  for (const char* word : {"read-profiles", "read-profile"}) {
    SCOPED_TRACE(word);
    RunResult r = Pelko({"list", word});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Column widths come from the longest cell: 7 for "default" and 10 for "en, de, fr". With two
    // spaces before, between and after, a row is 2 + 7 + 2 + 10 + 2 = 23 characters, padding at
    // the end included, and the dashed line has 24.
    EXPECT_EQ(r.out,
              "  Name     Languages   \n"
              "------------------------\n"
              "  default  en          \n"
              "  multi    en, de, fr  \n");
  }
}

TEST_F(AccountE2e, ListingAnEmptyAccountSaysSo) {
  ResetToEmptyAccount();
  // The empty module list comes from a scripted answer, not from the account's reset. One of the
  // runs below asks for modules, so one answer is enough.
  ScriptedAnswer noModules;
  noModules.method = "GET";
  noModules.path = "/modules";
  noModules.body = json{{"modules", json::array()}};
  Script(noModules);
  // The second word of args names the case in failure messages, so an entry needs at least two
  // words.
  const struct Case {
    Words args;
    std::string out;
  } cases[] = {
      {{"list", "documents"}, "No documents found.\n"},
      {{"list", "document"}, "No documents found.\n"},
      {{"list", "classifiers"}, "No classifiers found.\n"},
      {{"list", "extractors"}, "No extractors found.\n"},
      {{"list", "read-profiles"}, "No read-profiles found.\n"},
      {{"list", "modules"}, "No modules found.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    RunResult r = Pelko(c.args);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.out);
  }
}

TEST_F(AccountE2e, ListNamesOnePerLineInTheServicesOrder) {
  // The names are given in reverse alphabetical order, so sorting on pelko's side would show.
  Preload({{"classifiers", {"zeta", "alpha"}}, {"extractors", {"bills"}}});
  RunResult classifiers = Pelko({"list", "classifiers"});
  ASSERT_EQ(classifiers.exitStatus, 0) << classifiers.err;
  EXPECT_EQ(classifiers.out, "doctypes\nzeta\nalpha\n");
  RunResult extractors = Pelko({"list", "extractors"});
  ASSERT_EQ(extractors.exitStatus, 0) << extractors.err;
  EXPECT_EQ(extractors.out, "invoices\nbills\n");
}

TEST_F(AccountE2e, ListDocumentsRightAlignsSizes) {
  // The content's length becomes the size listed. 512 and 20480 differ in their number of digits,
  // which makes the alignment visible.
  Preload({{"documents",
            {{{"id", "small"}, {"content", std::string(512, 'a')}},
             {{"id", "large"}, {"content", std::string(20480, 'b')}}}}});
  RunResult r = Pelko({"list", "documents"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  std::vector<std::string> lines = Lines(r.out);
  // Header, dashed line and two rows.
  ASSERT_EQ(lines.size(), 4u) << r.out;
  // ID is five wide ("small", "large"), Size five wide ("20480"), so 512 gets two spaces.
  EXPECT_EQ(lines[0].rfind("  ID     Size   Type  SHA256", 0), 0u) << lines[0];
  // With four columns the dashed line is three characters longer than the header, while the rows
  // below are exactly as wide as the header.
  EXPECT_EQ(lines[1], std::string(lines[0].size() + 3, '-'));
  EXPECT_EQ(lines[2].rfind("  small    512  txt   ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("  large  20480  txt   ", 0), 0u) << lines[3];
  // The hashes are not compared here, only the width they give the row: the header has to be
  // padded to the same length.
  EXPECT_EQ(lines[2].size(), lines[0].size());
  EXPECT_EQ(lines[3].size(), lines[0].size());
}

TEST_F(AccountE2e, ListModulesPrintsLongSummariesWhole) {
  RunResult r = Pelko({"list", "modules"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const std::string summary =
      "Finds the number, date, supplier, amounts and line items of an invoice.";
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_GE(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[0].rfind("  Name", 0), 0u);
  bool found = false;
  for (const std::string& line : lines) {
    // The two spaces on both sides make this match a whole cell, not a longer name or a word
    // inside a summary.
    if (line.find("  invoice  ") != std::string::npos) {
      found = true;
      // The longest summary sets the column's width: nothing but the frame follows it.
      EXPECT_EQ(line.substr(line.size() - summary.size() - 2), summary + "  ");
    }
  }
  // Without this the loop would pass even if the module were not listed, as its only check sits
  // behind the match.
  EXPECT_TRUE(found) << r.out;
}

// The cells of a table row, split at its runs of spaces (cells here hold no spaces).
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::istringstream in(line);
  for (std::string cell; in >> cell;) cells.push_back(cell);
  return cells;
}

TEST_F(AccountE2e, ListDocumentsAsJsonHoldsWhatTheTableHoldsForJq) {
  Preload({{"documents",
            {{{"id", "small"}, {"content", std::string(512, 'a')}},
             {{"id", "large"}, {"content", std::string(20480, 'b')}}}}});
  RunResult table = Pelko({"list", "documents"});
  ASSERT_EQ(table.exitStatus, 0) << table.err;
  // Both runs see the same stored documents, so the outputs can be compared whole, hashes
  // included.
  RunResult asTable = Pelko({"list", "documents", "-f", "table"});
  EXPECT_EQ(asTable.out, table.out) << "-f table is the default, byte for byte";
  RunResult listed = Pelko({"list", "documents", "-f", "json"});
  ASSERT_EQ(listed.exitStatus, 0) << listed.err;
  EXPECT_EQ(listed.err, "");

  RunOptions jq;
  // -r prints strings without JSON quotes. The filter makes one line of each document, its size
  // turned into text for the join: "small 512 txt" followed by the hash.
  jq.args = {"-r",
             ".[] | [.id, (._embedded.files[0] | (.size | tostring), .file_type, .sha256)] | "
             "join(\" \")"};
  jq.stdinBytes = listed.out;
  // Started directly rather than through Pelko, since jq must not get the credentials flags. The
  // test needs jq installed at this path.
  RunResult rows = RunBinary("/usr/bin/jq", jq);
  ASSERT_EQ(rows.exitStatus, 0) << rows.err << listed.out;
  std::vector<std::string> tableLines = Lines(table.out);
  std::vector<std::string> jqLines = Lines(rows.out);
  ASSERT_EQ(tableLines.size(), 4u) << table.out;
  ASSERT_EQ(jqLines.size(), 2u) << rows.out;
  for (size_t i = 0; i < jqLines.size(); ++i) {
    EXPECT_EQ(Cells(jqLines[i]), Cells(tableLines[i + 2]));
  }
  // Every member the service gave, nested ones included.
  auto parsed = json::parse(listed.out);
  // The document was preloaded without a file id; the emulator forms it from the document's id,
  // "small" giving "small-file".
  EXPECT_EQ(parsed[0]["_embedded"]["files"][0]["id"], "small-file");
  EXPECT_EQ(parsed[1]["_embedded"]["files"][0]["size"], 20480);
}

TEST_F(AccountE2e, ListFormatsOfEveryListCommand) {
  Preload({{"classifiers", {"a<b&c", "x,y"}},
           {"read_profiles", {{{"name", "multi"}, {"languages", {"en", "de"}}}}},
           {"documents", {{{"id", "d1"}, {"content", "abc"}}}}});
  const struct Case {
    const char* name;
    Words args;
    std::string out;
  } cases[] = {
      {"classifiers as JSON, escaped as the results are",
       {"list", "classifiers", "-f", "json"},
       "[\n  {\n    \"name\": \"doctypes\"\n  },\n  {\n    \"name\": \"a\\u003cb\\u0026c\"\n  },\n"
       "  {\n    \"name\": \"x,y\"\n  }\n]\n"},
      {"classifiers as JSON Lines",
       {"list", "classifiers", "--format", "jsonl"},
       "{\"name\":\"doctypes\"}\n{\"name\":\"a\\u003cb\\u0026c\"}\n{\"name\":\"x,y\"}\n"},
      {"classifiers as CSV",
       {"list", "classifiers", "-f", "csv"},
       "Name\ndoctypes\na<b&c\n\"x,y\"\n"},
      {"extractors as CSV", {"list", "extractors", "-f", "csv"}, "Name\ninvoices\n"},
      {"extractors as JSON Lines",
       {"list", "extractors", "-f", "jsonl"},
       "{\"name\":\"invoices\"}\n"},
      {"read profiles as CSV, languages as in the table",
       {"list", "read-profile", "-f", "csv"},
       "Name,Languages\nmulti,\"en, de\"\n"},
      {"read profiles as JSON Lines",
       {"list", "read-profiles", "-f", "jsonl"},
       "{\"languages\":[\"en\",\"de\"],\"name\":\"multi\"}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = Pelko(c.args);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.out);
  }

  RunResult documents = Pelko({"list", "document", "-f", "csv"});
  ASSERT_EQ(documents.exitStatus, 0) << documents.err;
  std::vector<std::string> lines = Lines(documents.out);
  ASSERT_EQ(lines.size(), 2u) << documents.out;
  EXPECT_EQ(lines[0], "ID,Size,Type,SHA256");
  // The size 3 is the length of "abc". The hash after the last comma is left open.
  EXPECT_EQ(lines[1].rfind("d1,3,txt,", 0), 0u) << lines[1];

  RunResult modules = Pelko({"list", "modules", "-f", "jsonl"});
  ASSERT_EQ(modules.exitStatus, 0) << modules.err;
  RunResult table = Pelko({"list", "modules"});
  std::vector<std::string> moduleLines = Lines(modules.out);
  // The table has two lines more, header and dashes.
  ASSERT_EQ(moduleLines.size() + 2, Lines(table.out).size()) << "one line per table row";
  for (const std::string& line : moduleLines) {
    json module = json::parse(line);
    // The table shows a module's id as a cell of its own, hence the spaces on both sides.
    EXPECT_NE(table.out.find("  " + module["id"].get<std::string>() + "  "), std::string::npos);
    EXPECT_TRUE(module.contains("parameters")) << "members the table leaves out are kept";
  }
}

TEST_F(AccountE2e, ListFormatsOfAnEmptyAccount) {
  ResetToEmptyAccount();
  // With nothing to list, a format still gives its own empty form instead of the "No documents
  // found." of the table: an empty array for JSON, no output at all for JSON Lines, the header
  // alone for CSV. The trace below reads args[3], so an entry needs four words.
  const struct Case {
    Words args;
    std::string out;
  } cases[] = {
      {{"list", "documents", "-f", "json"}, "[]\n"},
      {{"list", "documents", "-f", "jsonl"}, ""},
      {{"list", "documents", "-f", "csv"}, "ID,Size,Type,SHA256\n"},
      {{"list", "classifiers", "-f", "json"}, "[]\n"},
      {{"list", "read-profiles", "-f", "csv"}, "Name,Languages\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[3]);
    RunResult r = Pelko(c.args);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
  // Taken after the loop, so that its requests do not count. The sizes compared include token
  // requests, so the refused run may not even have asked for a token.
  const size_t before = Logged().size();
  RunResult refused = Pelko({"list", "extractors", "-f", "xml"});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.err, "Error: enum value must be one of table,json,jsonl,csv, got 'xml'.\n");
  EXPECT_EQ(Logged().size(), before) << "refused before any request";
}

// --- delete ----------------------------------------------------------------------------------

TEST_F(AccountE2e, DeleteByNameChecksTheNameFirst) {
  // The same lower-case name is stored in all three kinds. Asked for 'Foo', classifiers and
  // extractors are compared exactly and end after the GET, while a read profile matches whatever
  // the case and is deleted under the name as typed.
  Preload({{"classifiers", {"foo"}},
           {"extractors", {"foo"}},
           {"read_profiles", {{{"name", "foo"}, {"languages", {"eng"}}}}}});
  const struct Case {
    Words args;
    int status;
    std::string err;
    std::vector<std::string> requests;
  } cases[] = {
      {{"delete", "classifier", "Foo"},
       1,
       "Deleting classifier 'Foo'... [FAILED]\nError: there is no classifier named 'Foo'.\n",
       {"GET /classifiers"}},
      {{"delete", "extractor", "Foo"},
       1,
       "Deleting extractor 'Foo'... [FAILED]\nError: there is no extractor named 'Foo'.\n",
       {"GET /extractors"}},
      {{"delete", "read-profile", "Foo"},
       0,
       "Deleting read profile 'Foo'... [OK]\n",
       {"GET /read-profiles", "DELETE /read-profiles/Foo"}},
      {{"delete", "classifier", "foo"},
       0,
       "Deleting classifier 'foo'... [OK]\n",
       {"GET /classifiers", "DELETE /classifiers/foo"}},
      {{"delete", "extractor", "foo"},
       0,
       "Deleting extractor 'foo'... [OK]\n",
       {"GET /extractors", "DELETE /extractors/foo"}},
      {{"delete", "read-profile", "missing"},
       1,
       "Deleting read profile 'missing'... [FAILED]\n"
       "Error: there is no read profile named 'missing'.\n",
       {"GET /read-profiles"}},
  };
  // The cases run in order against one store: the 'Foo' cases come while 'foo' is still there, and
  // the deletions that succeed change what later cases find.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    const size_t before = Logged().size();
    RunResult r = Pelko(c.args);
    EXPECT_EQ(r.exitStatus, c.status);
    // Progress and errors both go to standard error, so standard output stays empty on success as
    // well as on failure.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(ServiceRequests(before), c.requests);
  }
}

TEST_F(AccountE2e, DeleteDocumentsDeletesNothingUnlessAllAreStored) {
  Preload({{"documents", {{{"id", "a"}, {"content", "x"}}}}});
  RunResult r = Pelko({"delete", "document", "a", "b"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Deleting 2 documents... [FAILED]\n"
            "Error: the following documents could not be found: b.\n");
  // One GET serves to check all the ids, and as 'b' is not in it, no DELETE is sent, not even for
  // 'a', which is stored.
  EXPECT_EQ(ServiceRequests(), (std::vector<std::string>{"GET /documents"}));
  EXPECT_EQ(StoredDocumentIds(), (std::vector<std::string>{"a"}));
}

TEST_F(AccountE2e, DeleteDocumentsStopsAtTheFirstFailure) {
  // A "count" of 4 stores four documents, d-1 to d-4.
  Preload({{"documents", {{{"id", "d"}, {"content", "x"}, {"count", 4}}}}});
  ScriptedAnswer refuse;
  refuse.method = "DELETE";
  refuse.path = "/documents/d-3";
  refuse.status = 409;
  // The message has no full stop; the one in the expected output is added by pelko.
  refuse.body = json{{"message", "document d-3 is busy"}};
  Script(refuse);

  RunResult r = Pelko({"delete", "documents", "d-1", "d-2", "d-3", "d-4"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Deleting 4 documents... [FAILED]\nError: document d-3 is busy.\n");
  EXPECT_EQ(ServiceRequests(),
            (std::vector<std::string>{"GET /documents", "DELETE /documents/d-1",
                                      "DELETE /documents/d-2", "DELETE /documents/d-3"}));
  // d-3 is still there because the scripted answer took the place of the deletion, d-4 because it
  // was never asked for. The two deleted before the failure are not brought back.
  EXPECT_EQ(StoredDocumentIds(), (std::vector<std::string>{"d-3", "d-4"}));
}

TEST_F(AccountE2e, DeleteDocumentsSendsEveryRepeat) {
  Preload({{"documents", {{{"id", "a"}, {"content", "x"}}}}});
  // Both words pass the check against the listing, since 'a' is stored at that moment. The first
  // DELETE removes it, so the second one fails, and the heading counts the words, not the distinct
  // ids.
  RunResult r = Pelko({"delete", "document", "a", "a"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err.rfind("Deleting 2 documents... [FAILED]\nError: ", 0), 0u) << r.err;
  EXPECT_EQ(ServiceRequests(), (std::vector<std::string>{"GET /documents", "DELETE /documents/a",
                                                         "DELETE /documents/a"}));
}

TEST_F(AccountE2e, DeleteDocumentArgumentCheckWinsOverHelp) {
  const std::string neither = "Error: Please specify either --all or the document IDs to delete.\n";
  const std::string both =
      "Error: Please specify either --all or the document IDs to delete, but not both.\n";
  // --help is given together with each kind of mistake, and the ID both before and after --all,
  // because neither may change the outcome.
  const struct Case {
    Words args;
    std::string err;
  } cases[] = {
      {{"delete", "document"}, neither},
      {{"delete", "documents", "--help"}, neither},
      {{"delete", "document", "--all", "a"}, both},
      {{"delete", "document", "a", "--all", "--help"}, both},
  };
  for (const auto& c : cases) {
    // The whole command line is printed, since the entries differ in length and some share their
    // first words.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    RunResult r = Pelko(c.args);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_TRUE(Logged().empty()) << "nothing sent, not even a token request";
}

TEST_F(AccountE2e, DeleteAllDocuments) {
  // Nothing has been preloaded, so the account holds no documents: the listing is the only
  // request, and deleting none counts as success.
  RunResult empty = Pelko({"delete", "document", "--all"});
  EXPECT_EQ(empty.exitStatus, 0) << empty.err;
  EXPECT_EQ(empty.out, "");
  EXPECT_EQ(empty.err, "Deleting all documents... [OK]\n");
  EXPECT_EQ(ServiceRequests(), (std::vector<std::string>{"GET /documents"}));

  Preload({{"documents", {{{"id", "d"}, {"content", "x"}, {"count", 2}}}}});
  RunResult two = Pelko({"delete", "document", "--all"});
  EXPECT_EQ(two.exitStatus, 0) << two.err;
  EXPECT_EQ(two.err, "Deleting all documents... [OK]\n");
  EXPECT_TRUE(StoredDocumentIds().empty());
}

// --- create and upload classifiers, documents, read profiles ---------------------------------

TEST_F(AccountE2e, CreateClassifierDeletesItAgainWhenTrainingFails) {
  // The file exists and can be read, so the run gets as far as sending it. By then the classifier
  // has been created, which is why the third request has to delete it.
  WriteFile(Work() / "bad.zip", "not a zip archive");
  RunResult r = Pelko({"create", "classifier", "c", "bad.zip"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Creating classifier 'c'... [FAILED]\n"
            "Error: The samples archive is not a ZIP file.\n");
  EXPECT_EQ(ServiceRequests(),
            (std::vector<std::string>{"POST /classifiers/c", "POST /classifiers/c/samples",
                                      "DELETE /classifiers/c"}));
  EXPECT_EQ(State()["classifiers"].size(), 1u) << "only doctypes is left";
}

TEST_F(AccountE2e, CreateAndUploadClassifiers) {
  // The ZIP signature at the start is enough for the emulator to accept the file; the rest need
  // not be a real archive.
  WriteFile(Work() / "samples.zip", "PK\x03\x04 samples");
  WriteFile(Work() / "trained.clf", "PK\x03\x04 trained");
  // The cases with a missing file expect no requests: the file is opened first, so a failure
  // leaves no half-made classifier that would need deleting.
  const struct Case {
    Words args;
    int status;
    std::string err;
    std::vector<std::string> requests;
  } cases[] = {
      {{"create", "classifier", "fresh", "samples.zip"},
       0,
       "Creating classifier 'fresh'... [OK]\n",
       {"POST /classifiers/fresh", "POST /classifiers/fresh/samples"}},
      {{"create", "classifier", "x", "missing.zip"},
       1,
       "Creating classifier 'x'... [FAILED]\n"
       "Error: failed to open samples archive 'missing.zip': no such file or directory.\n",
       {}},
      {{"upload", "classifier", "ready", "trained.clf"},
       0,
       "Creating classifier 'ready' from 'trained.clf'... [OK]\n",
       {"POST /classifiers/ready"}},
      {{"upload", "classifier", "x", "missing.clf"},
       1,
       "Creating classifier 'x' from 'missing.clf'... [FAILED]\n"
       "Error: the file 'missing.clf' could not be found.\n",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[2]);
    const size_t before = Logged().size();
    RunResult r = Pelko(c.args);
    EXPECT_EQ(r.exitStatus, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(ServiceRequests(before), c.requests);
  }
  json classifiers = State()["classifiers"];
  // doctypes, fresh and ready; the two failed attempts at 'x' have left nothing.
  ASSERT_EQ(classifiers.size(), 3u) << classifiers.dump();
  EXPECT_EQ(classifiers[1]["name"], "fresh");
  EXPECT_EQ(classifiers[1]["trained"], true);
  EXPECT_EQ(classifiers[2]["name"], "ready");
  // The last case sends nothing, so the last logged request is still the upload of 'ready'.
  std::vector<LoggedRequest> log = Logged();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().Header("Content-Type"), "application/vnd.kavlen.classifier+zip");
  EXPECT_EQ(log.back().body, "PK\x03\x04 trained");
}

TEST_F(AccountE2e, CreateReadProfile) {
  // Has to come before the run that succeeds, as the check below wants a log that is empty
  // altogether.
  RunResult none = Pelko({"create", "read-profile", "p"});
  EXPECT_EQ(none.exitStatus, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err,
            "Creating read profile 'p'... [FAILED]\n"
            "Error: Please specify at least one language to use for reading using the -l or "
            "--language flag. The value is the three-letter code for the language.\n");
  EXPECT_TRUE(Logged().empty()) << "nothing sent, not even a token request";

  RunResult two = Pelko({"create", "read-profile", "p", "-l", "eng", "--language", "deu"});
  EXPECT_EQ(two.exitStatus, 0) << two.err;
  EXPECT_EQ(two.out, "");
  EXPECT_EQ(two.err, "Creating read profile 'p'... [OK]\n");
  std::vector<LoggedRequest> log = Logged();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().method + " " + log.back().path, "POST /read-profiles/p");
  // Both spellings of the flag add to one list, in the order typed.
  EXPECT_EQ(log.back().body, R"({"languages":["eng","deu"]})");
}

TEST_F(AccountE2e, CreateDocumentsFromAPattern) {
  fs::create_directories(Work() / "docs");
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteFile(Work() / "docs" / name, name);
  // No shell expands the pattern here, pelko does. The heading stays singular because a single
  // word was given, although three documents are created.
  RunResult r = Pelko({"create", "document", "docs/*.txt"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.err, "Creating document...\n") << "counted on the words typed";
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 5u) << r.out;
  EXPECT_EQ(lines[0].rfind("  File        ID", 0), 0u) << lines[0];
  std::vector<std::string> ids = StoredDocumentIds();
  ASSERT_EQ(ids.size(), 3u);
  for (const char* name : {"docs/a.txt", "docs/b.txt", "docs/c.txt"}) {
    // Each file must have exactly one row, but the order of the rows is left open. A comparison
    // that holds adds 1, and the count starts at 2 to pass over header and dashes.
    int rows = 0;
    for (size_t i = 2; i < lines.size(); ++i)
      rows += lines[i].rfind("  " + std::string(name), 0) == 0;
    EXPECT_EQ(rows, 1) << name << " in\n" << r.out;
  }
  for (const std::string& id : ids) EXPECT_NE(r.out.find("  " + id + "  "), std::string::npos);
}

TEST_F(AccountE2e, CreateDocumentsShortensLongPaths) {
  const std::string dir(30, 'd');
  fs::create_directories(Work() / dir);
  const std::string exact = dir + "/12345.txt";    // 40 bytes: shown whole
  const std::string longer = dir + "/123456.txt";  // 41 bytes: "..." and the last 37
  WriteFile(Work() / exact, "one");
  WriteFile(Work() / longer, "two");
  RunResult r = Pelko({"create", "documents", exact, longer});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.err, "Creating documents... \n");
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[2].rfind("  " + exact + "  ", 0), 0u) << lines[2];
  // substr(4) leaves 37 of the 41 bytes, and with the three dots the cell is 40 wide again, as
  // wide as the path shown whole.
  EXPECT_EQ(lines[3].rfind("  ..." + longer.substr(4) + "  ", 0), 0u) << lines[3];
}

TEST_F(AccountE2e, CreateDocumentsStopsAtAnUnreadableFile) {
  WriteFile(Work() / "a.txt", "first");
  // A link to a file that is not there: the name b.txt exists in the directory, but opening it
  // fails.
  fs::create_symlink("nowhere.txt", Work() / "b.txt");
  WriteFile(Work() / "c.txt", "third");
  RunResult r = Pelko({"create", "document", "a.txt", "b.txt", "c.txt"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.out, "") << "no table";
  EXPECT_EQ(r.err,
            "Creating documents... \n"
            "Error: unable to create document from file 'b.txt': no such file or directory.\n");
  // Only a.txt was sent. The run ends at b.txt, so c.txt is not tried, and a.txt is not deleted
  // again as a classifier would be.
  EXPECT_EQ(ServiceRequests(), (std::vector<std::string>{"POST /documents"}));
  EXPECT_EQ(StoredDocumentIds().size(), 1u) << "the first stays stored";
}

// --- extractors and templates ----------------------------------------------------------------

const std::string kCsvFieldsAndDates =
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
    "}";

TEST_F(AccountE2e, ExtractorTemplateByteForByte) {
  // Module names are matched whatever their case, and the template has the service's spelling:
  // both runs must give "csv-fields".
  for (const char* first : {"csv-fields", "CSV-FIELDS"}) {
    SCOPED_TRACE(first);
    RunResult r = Pelko({"create", "extractor-template", first, "dates"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, kCsvFieldsAndDates);
  }
  // The flag stands before the module names here and after them in the next test; both places must
  // work. The file gets the same bytes as standard output, without a line break at the end.
  RunResult file = Pelko({"create", "extractor-template", "-o", "t.json", "csv-fields", "dates"});
  ASSERT_EQ(file.exitStatus, 0) << file.err;
  EXPECT_EQ(file.out, "");
  EXPECT_EQ(ReadFile(Work() / "t.json"), kCsvFieldsAndDates);
}

TEST_F(AccountE2e, ExtractorTemplateForUnknownModulesLeavesTheFileEmpty) {
  // The old content shows that the output file is emptied even though the command then fails. The
  // message names just the unknown modules, in the order typed, and not "dates", which exists.
  WriteFile(Work() / "t.json", "old content");
  RunResult r = Pelko({"create", "extractor-template", "u1", "dates", "u2", "-o", "t.json"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: the following modules could not be found: u1, u2.\n");
  ASSERT_TRUE(fs::exists(Work() / "t.json"));
  EXPECT_EQ(ReadFile(Work() / "t.json"), "");
}

TEST_F(AccountE2e, CreateExtractorReportsTheRejectionByModule) {
  // The entries cover the ways to group and print. The first and last share m1, so they form one
  // block at the place where m1 first appears. An entry with an argument name gives one line per
  // message with the value; an empty name drops the value. Without a module id the block is headed
  // "(not found)", and Module_ID is read like module_id. Messages without an argument are joined:
  // "p, q".
  Script(Rejection("x", {{{"module_id", "m1"},
                          {"argument_name", "a"},
                          {"argument_value", "v"},
                          {"messages", {"x", "y"}},
                          {"path", "/modules/0/arguments/a"}},
                         {{"messages", {"lost"}}},
                         {{"Module_ID", "m2"}, {"Messages", {"p", "q"}}},
                         {{"module_id", "m1"},
                          {"argument_name", ""},
                          {"argument_value", "ignored"},
                          {"messages", {"z"}}}}));
  RunResult r = Pelko({"create", "extractor", "from-modules", "x", "m1", "m2"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.out, "");
  // The report ends with a line break and the closing full stop is added after it, so the stop
  // stands on a line of its own.
  EXPECT_EQ(r.err,
            "Creating extractor 'x'... [FAILED]\n"
            "Error: Extractor creation failed with the following error: The extractor definition "
            "has errors.\n"
            "\n"
            "Module m1:\n"
            "  Parameter \"a\": x (specified \"v\")\n"
            "  Parameter \"a\": y (specified \"v\")\n"
            "  z\n"
            "\n"
            "Module (not found):\n"
            "  lost\n"
            "\n"
            "Module m2:\n"
            "  p, q\n"
            ".\n");
  std::vector<LoggedRequest> log = Logged();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().body, R"({"modules":[{"id":"m1"},{"id":"m2"}]})");
}

TEST_F(AccountE2e, CreateExtractorFallsBackWhenTheEntriesDoNotDecode) {
  // "messages" is a string where a list is expected. The entries are then given up and only the
  // "detail" text is shown, with no module block.
  Script(Rejection("x", {{{"module_id", "m1"}, {"messages", "a single string"}}}));
  RunResult r = Pelko({"create", "extractor", "from-modules", "x", "m1"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err,
            "Creating extractor 'x'... [FAILED]\n"
            "Error: could not deserialise response from server: The extractor definition has "
            "errors.\n");
}

TEST_F(AccountE2e, CreateExtractorFromTheEmulatorsOwnChecks) {
  // Nothing is scripted here: the emulator itself refuses csv-fields without its arguments. Its
  // wording is left open, so only pelko's own text and the layout of the module block are
  // compared.
  RunResult r = Pelko({"create", "extractor", "from-modules", "x", "csv-fields"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("Creating extractor 'x'... [FAILED]\n"
                        "Error: Extractor creation failed with the following error: ",
                        0),
            0u)
      << r.err;
  EXPECT_NE(r.err.find("\nModule csv-fields:\n  Parameter \"delimiter\": "), std::string::npos)
      << r.err;
}

TEST_F(AccountE2e, CreateExtractorFromTemplate) {
  // The template differs from what is to be sent: "extra" is unknown and must be dropped, "header"
  // stands before "delimiter" but is sent after it, and the line break and spaces go. The field
  // aliases must arrive unchanged.
  WriteFile(Work() / "t.json",
            R"({"extra": 1, "modules": [{"id": "csv-fields", "arguments": {"header": "A,B",
               "delimiter": ","}, "field_aliases": [{"field": "A", "alias": "Alpha"}]}]})");
  WriteFile(Work() / "empty.json", "");
  const struct Case {
    Words args;
    int status;
    std::string err;
  } cases[] = {
      {{"create", "extractor", "from-template", "made", "t.json"},
       0,
       "Creating extractor 'made'... [OK]\n"},
      {{"create", "extractor", "from-template", "x", "missing.json"},
       1,
       "Creating extractor 'x'... [FAILED]\n"
       "Error: failed to open template file 'missing.json': no such file or directory.\n"},
      {{"create", "extractor", "from-template", "x", "empty.json"},
       1,
       "Creating extractor 'x'... [FAILED]\nError: failed to read json template 'empty.json': "
       "EOF.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[4]);
    RunResult r = Pelko(c.args);
    EXPECT_EQ(r.exitStatus, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // Counted over all three cases: the missing and the empty template fail before a request is
  // made, so the last logged request is the one for 'made'.
  std::vector<std::string> requests = ServiceRequests();
  EXPECT_EQ(requests, (std::vector<std::string>{"POST /extractors/made"}));
  std::vector<LoggedRequest> log = Logged();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().body,
            R"({"modules":[{"id":"csv-fields","arguments":{"delimiter":",","header":"A,B"},)"
            R"("field_aliases":[{"field":"A","alias":"Alpha"}]}]})");
}

TEST_F(AccountE2e, UploadExtractor) {
  WriteFile(Work() / "config.fpxlc", "raw <extractor> bytes");
  RunResult missing = Pelko({"upload", "extractor", "x", "nope.fpxlc"});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(
      missing.err,
      "Uploading extractor 'x'... [FAILED]\nError: the file 'nope.fpxlc' could not be found.\n");
  // The file is looked for before anything is sent, a token request included. This has to be
  // checked before the next run fills the log.
  EXPECT_TRUE(Logged().empty());

  RunResult r = Pelko({"upload", "extractor", "up", "config.fpxlc"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Uploading extractor 'up'... [OK]\n");
  std::vector<LoggedRequest> log = Logged();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().method + " " + log.back().path, "POST /extractors/up");
  // Header gives nullopt when the header is absent: an extractor is sent without a content type,
  // whereas a classifier upload names one.
  EXPECT_EQ(log.back().Header("Content-Type"), std::nullopt);
  EXPECT_EQ(log.back().body, "raw <extractor> bytes");
}

}  // namespace
}  // namespace pelko::e2e
