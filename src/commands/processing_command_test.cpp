/*
 * Runs the classify and read commands through the real parser against an in-memory service and
 * checks what each run prints, sends, writes and returns. Run wires a fresh parser and recording
 * HTTP doer to service_, captures both standard streams while the command executes, and hands back
 * an Outcome for the test to compare. The fake service keeps its documents from one Run to the
 * next within a test, so a case that needs a known account replaces service_ first. The current
 * directory is the test's own temporary one, which is why the tests pass bare file names and
 * madeFiles can look at ".". Several tests are tables whose cases share that directory, so they
 * rewrite or remove what an earlier case could leave behind.
 */
#include "commands/processing_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "cli/application.h"
#include "client/ledger_format.h"
#include "commands/processing_commands.h"
#include "config/build_settings.h"
#include "platform/directory.h"
#include "testing/fake_http_doer.h"
#include "testing/scoped_environment.h"
#include "testing/temp_dir.h"

namespace pelko {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Lines = std::vector<std::string>;

// Every request URL must begin with this text: the fake service and Run both cut off exactly its
// length to get the path, without checking that it matches.
constexpr char kBase[] = "http://service.test";

FakeAnswer jsonAnswer(int status, const json& body) {
  return FakeAnswer{status, body.dump(), {}, {}};
}

// The service as a processing run sees it: tokens, documents that uploads store and deletions
// remove, the classifiers and read profiles the account holds, and a classification of each
// document. A document whose file holds "refused" is refused (422), one whose file holds "lost"
// is not found when classified (404), and so is a classifier the account does not hold.
// Thread-safe, as the run's workers call it at once.
class FakeService {
 public:
  // The account holds `documentsHeld` documents already, named held-0, held-1 and so on.
  explicit FakeService(int documentsHeld = 0) {
    // These documents have empty content and only take up slots. Their "held-" names cannot meet
    // the "doc-" names that uploads receive.
    for (int i = 0; i < documentsHeld; ++i) documents_["held-" + std::to_string(i)] = "";
  }

  // Answers one request: the fixed routes are compared whole as "METHOD /path", then whatever
  // starts with /documents/ is split into an id and an action. A request that fits nothing gets a
  // 404 whose message names the call, so a wrong route shows up in the run's error.
  FakeAnswer operator()(const RecordedRequest& r) {
    // Held for the whole request, so a lookup and the change that follows it are one step to the
    // other workers.
    std::lock_guard<std::mutex> lock(mu_);
    std::string path = r.url.substr(std::string(kBase).size());
    // Drops the query, so listings match whatever parameters they carry. Without a '?' find gives
    // npos and the whole path stays.
    path = path.substr(0, path.find('?'));
    const std::string call = r.method + " " + path;
    if (call == "POST /oauth/token") {
      return jsonAnswer(200, {{"access_token", "t"}, {"expires_in", 3600}});
    }
    if (call == "GET /documents") {
      json list = json::array();
      for (const auto& [id, bytes] : documents_) list.push_back({{"id", id}});
      return jsonAnswer(200, {{"documents", list}});
    }
    if (call == "GET /classifiers") {
      json list = json::array();
      for (const std::string& name : classifiers_) list.push_back({{"name", name}});
      return jsonAnswer(200, {{"classifiers", list}});
    }
    if (call == "GET /read-profiles") {
      return jsonAnswer(200, {{"read-profiles", {{{"name", "default"}, {"languages", {"eng"}}}}}});
    }
    if (call == "POST /documents") {
      // The counter only grows, so the first upload is doc-1 and an id is not given out again
      // after its document is deleted.
      const std::string id = "doc-" + std::to_string(++uploads_);
      // The request body is kept as it came. Classification later compares it whole with "refused"
      // and "lost", so the upload has to send the file's bytes with nothing around them.
      documents_[id] = r.body;
      return jsonAnswer(
          201, {{"id", id},
                {"_embedded",
                 {{"files", {{{"file_type", "pdf"}, {"size", r.body.size()}, {"sha256", "x"}}}}}}});
    }
    const std::string documents = "/documents/";
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    if (path.rfind(documents, 0) != 0) return jsonAnswer(404, {{"message", "no route " + call}});
    // For /documents/doc-1/classify/invoices, rest is "doc-1/classify/invoices" and id is "doc-1".
    // For a DELETE there is no further slash, and id is the whole of rest.
    const std::string rest = path.substr(documents.size());
    const std::string id = rest.substr(0, rest.find('/'));
    auto document = documents_.find(id);
    if (document == documents_.end()) return jsonAnswer(404, {{"message", "no document " + id}});
    if (r.method == "DELETE") {
      documents_.erase(document);
      return FakeAnswer{204, "", {}, {}};
    }
    const std::string classify = id + "/classify/";
    if (r.method == "POST" && rest.rfind(classify, 0) == 0) {
      const std::string classifier = rest.substr(classify.size());
      // Checked before the document's content, so an unknown classifier is refused for every
      // document alike. It answers with the same 404 status as a "lost" document, and only the
      // message differs.
      if (!classifiers_.count(classifier)) {
        return jsonAnswer(404, {{"message", "no classifier " + classifier}});
      }
      if (document->second == "refused") return jsonAnswer(422, {{"message", "unreadable"}});
      if (document->second == "lost") return jsonAnswer(404, {{"message", "no document " + id}});
      return jsonAnswer(200, {{"classification_results",
                               {{"document_type", "invoice"},
                                {"is_confident", true},
                                {"relative_confidence", 1},
                                {"document_type_scores", json::array()}}}});
    }
    return jsonAnswer(404, {{"message", "no route " + call}});
  }

  // Counts both the documents the account started with and the uploads not yet deleted, so a run
  // that cleans up after itself leaves the number where it was.
  size_t DocumentsHeld() {
    std::lock_guard<std::mutex> lock(mu_);
    return documents_.size();
  }

 private:
  const std::set<std::string> classifiers_ = {"invoices"};
  // Guards documents_ and uploads_; classifiers_ is const and needs no lock.
  std::mutex mu_;
  std::map<std::string, std::string> documents_;  // id -> the file's bytes
  int uploads_ = 0;
};

// Puts std::cout and std::cerr into strings for its lifetime.
class CapturedOutput {
 public:
  CapturedOutput()
      : out_(std::cout.rdbuf(outText_.rdbuf())), err_(std::cerr.rdbuf(errText_.rdbuf())) {}
  // Gives the streams their own buffers back before the string streams are destroyed; otherwise
  // std::cout and std::cerr would be left pointing at freed buffers.
  ~CapturedOutput() {
    std::cout.rdbuf(out_);
    std::cerr.rdbuf(err_);
  }
  std::string Out() const { return outText_.str(); }
  std::string Err() const { return errText_.str(); }

 private:
  // Declared before the saved buffers because members are initialised in this order: the
  // constructor hands these streams' buffers to std::cout and std::cerr while it initialises out_
  // and err_.
  std::ostringstream outText_, errText_;
  std::streambuf* out_;
  std::streambuf* err_;
};

struct Outcome {
  std::string err;  // the text of the run's error
  std::string out;  // std::cout
  // std::cerr; the file errors that -k prints go to the descriptor itself and are not caught
  std::string log;
  Lines requests;  // "METHOD /path" in the order sent, the token requests left out
};

// One processing command run through the parser, as pelko runs it, against a FakeService, in a
// directory of its own holding a.pdf, b.pdf and c.pdf.
class ProcessingRunTest : public ::testing::Test {
 protected:
  // Each input holds its own name as content, so none of them sets off the "refused" or "lost"
  // answers unless a test rewrites it.
  ProcessingRunTest() {
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) dir_.WriteFile(name, name);
  }

  // Runs one command line to its end. The parser, the flags and the request record are new on each
  // call, while service_, credentialsErr_ and the directory carry over, so a second Run sees the
  // files and documents the first one left.
  Outcome Run(const ProcessingCommand& command, const std::vector<std::string>& words) {
    // The handler holds its own share of the service, so the service lives as long as the doer
    // does, even if the test puts another one in service_.
    auto doer = std::make_shared<FakeHttpDoer>(
        [service = service_](const RecordedRequest& r) { return (*service)(r); });
    GlobalFlags flags;
    cli::Application app("pelko", "pelko");
    std::ostringstream parserOut, parserErr;
    // The parser's own output goes to streams that are not looked at, so it does not appear in
    // Outcome::out or Outcome::log.
    app.SetOutput(parserOut, parserErr);
    ConfigureProcessingCommand(command, Context::Background(), app, flags,
                               [this, doer](const GlobalFlags&) -> Result<ApiClient> {
                                 // Read when the command asks for its client, not when it is
                                 // registered, so the failure comes at the point in the run where
                                 // credentials are resolved.
                                 if (credentialsErr_) return credentialsErr_;
                                 return NewApiClient(doer, kBase, "id", "secret", nullptr);
                               });
    Outcome outcome;
    {
      // The inner block ends the capture before anything is checked, so the test framework's own
      // messages reach the real streams. The texts must be copied out inside it, as the strings go
      // with the object.
      CapturedOutput captured;
      outcome.err = app.Run(words).Text();
      outcome.out = captured.Out();
      outcome.log = captured.Err();
    }
    for (const RecordedRequest& r : doer->Requests()) {
      std::string path = r.url.substr(std::string(kBase).size());
      path = path.substr(0, path.find('?'));
      if (path != "/oauth/token") outcome.requests.push_back(r.method + " " + path);
    }
    return outcome;
  }

  TempDir dir_;
  // Declared after dir_, whose path it needs. Members are destroyed in reverse, so environment_
  // and here_ go before the directory they refer to.
  ChangeDir here_{dir_.path()};
  // The ledgers in a directory of the test's own, on every platform.
  ScopedEnvironment environment_{{"XDG_STATE_HOME"}, {{"XDG_STATE_HOME", dir_.Path("state")}}};
  std::shared_ptr<FakeService> service_ = std::make_shared<FakeService>();
  // What building the client fails with, as initApiClient fails without credentials.
  Error credentialsErr_;
};

// What the directory holds besides the three inputs.
Lines madeFiles() {
  Lines made;
  for (const auto& entry : fs::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    // Directories count too: a ledger directory made under "state" would be listed, so an empty
    // result also shows that the run started no ledger.
    if (name != "a.pdf" && name != "b.pdf" && name != "c.pdf") made.push_back(name);
  }
  // Directory iteration has no defined order, so the names are sorted to be comparable.
  std::sort(made.begin(), made.end());
  return made;
}

// Matches the whole string, so "POST /documents" counts uploads and leaves out "POST
// /documents/doc-1/classify/invoices".
size_t count(const Lines& requests, const std::string& request) {
  return static_cast<size_t>(std::count(requests.begin(), requests.end(), request));
}

TEST_F(ProcessingRunTest, RefusalsComeBeforeAnythingIsSent) {
  // An input that already has the output's extension: with -f csv and -m its result would be named
  // x.csv as well.
  dir_.WriteFile("x.csv", "x");
  const struct Case {
    const char* name;
    const ProcessingCommand* command;
    std::vector<std::string> words;
    std::string err;
    Lines made;  // besides x.csv
  } cases[] = {
      {"-o names an input",
       &ClassifyCommand,
       {"classify", "-f", "csv", "-o", "a.pdf", "invoices", "a.pdf", "b.pdf"},
       "the output file 'a.pdf' is also the input 'a.pdf'; choose another output file",
       {}},
      {"a report names an input, and -o is not made",
       &ClassifyCommand,
       {"classify", "-f", "csv", "-o", "out.csv", "--failed-list", "b.pdf", "invoices", "a.pdf",
        "b.pdf"},
       "--failed-list 'b.pdf' is also the input 'b.pdf'; choose another file",
       {}},
      {"-m would write an output over its input",
       &ClassifyCommand,
       {"classify", "-f", "csv", "-m", "invoices", "a.pdf", "x.csv"},
       "the output file for 'x.csv' would replace the input; use -o to write the results elsewhere",
       {}},
      {"several binary results in one -o file",
       &ReadCommand,
       {"read", "-f", "pdf", "-o", "out.pdf", "a.pdf", "b.pdf"},
       "-o can hold one binary result; use -m for N files",
       {}},
      {"the -o file's own error comes before the inputs'",
       &ClassifyCommand,
       {"classify", "-f", "csv", "-o", "gone/out.csv", "invoices", "gone.pdf"},
       "open gone/out.csv: no such file or directory",
       {}},
      {"an input that does not exist, once -o is made",
       &ClassifyCommand,
       {"classify", "-f", "csv", "-o", "out.csv", "invoices", "a.pdf", "gone.pdf"},
       "file does not exist",
       {"out.csv"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o = Run(*c.command, c.words);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.log, "");
    EXPECT_EQ(o.requests, Lines{});
    // The expected names are put together and sorted as madeFiles sorts its own; the last case,
    // for example, expects out.csv and x.csv.
    Lines made = c.made;
    made.push_back("x.csv");
    std::sort(made.begin(), made.end());
    EXPECT_EQ(madeFiles(), made);
    // Clears what the last case creates, so that a file left over cannot pass for one made by
    // another case. Removing a missing file is not an error here.
    fs::remove("out.csv");
  }
}

TEST_F(ProcessingRunTest, SkipExistingLeavesUpToDateOutputsOut) {
  // One reading serves all the times below, so the gaps between them are exact. a.csv is an hour
  // newer than a.pdf and counts as up to date; b.csv is three hours old while b.pdf was written
  // just now.
  const auto now = fs::file_time_type::clock::now();
  dir_.WriteFile("a.csv", "kept");
  dir_.WriteFile("b.csv", "stale");
  fs::last_write_time("a.pdf", now - std::chrono::hours(2));
  fs::last_write_time("a.csv", now - std::chrono::hours(1));
  fs::last_write_time("b.csv", now - std::chrono::hours(3));  // older than its input
  dir_.WriteFile("c.csv", "");                                // empty: never up to date
  // Later than c.pdf, so its age alone would let it be skipped; only its being empty makes the run
  // process c.pdf again.
  fs::last_write_time("c.csv", now + std::chrono::hours(1));

  // The dry run goes first over the same files and must leave them as they are, since the real run
  // below relies on the same times and contents.
  Outcome plan = Run(ClassifyCommand, {"classify", "-f", "csv", "-m", "--skip-existing",
                                       "--dry-run", "invoices", "a.pdf", "b.pdf", "c.pdf"});
  EXPECT_EQ(plan.err, "");
  EXPECT_EQ(plan.out,
            "a.pdf -> skipped (output up to date)\n"
            "b.pdf -> b.csv\n"
            "c.pdf -> c.csv\n"
            "Would process 2 files, 2 at a time (30 free document slots).\n");
  EXPECT_EQ(count(plan.requests, "POST /documents"), 0u);

  Outcome run =
      Run(ClassifyCommand, {"classify", "-f", "csv", "-m", "--skip-existing", "--summary-json",
                            "s.json", "invoices", "a.pdf", "b.pdf", "c.pdf"});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.log, "Skipped 1 files whose output is up to date.\n");
  EXPECT_EQ(count(run.requests, "POST /documents"), 2u);
  EXPECT_EQ(dir_.ReadFile("a.csv"), "kept");
  EXPECT_EQ(dir_.ReadFile("b.csv"),
            "File,Document Type,Confident,Relative Confidence\nb.pdf,invoice,true,1.000\n");
  const json summary = json::parse(dir_.ReadFile("s.json"));
  EXPECT_EQ(summary["exit_status"], 0);
  // The summary keeps the order of the command line and has an entry for skipped inputs too, so
  // index 0 is a.pdf although it was not processed.
  EXPECT_EQ(summary["files"][0]["status"], "skipped");
  EXPECT_EQ(summary["files"][1]["status"], "ok");
  EXPECT_EQ(summary["files"][2]["status"], "ok");
}

TEST_F(ProcessingRunTest, DryRunShowsThePlanSendsNoFileAndFailsAsTheRunWould) {
  const Lines checked = {"GET /classifiers", "GET /documents"};
  const struct Case {
    const char* name;
    // Sets the free slots the plan reports: 2 held leave 28, and 29 held leave 1, which brings
    // three files down to 1 at a time.
    int held;  // documents the account holds already
    std::vector<std::string> words;
    std::string out;
    std::string log;
    std::string err;
    // Must be written in sorted order, because only the requests actually sent are sorted before
    // the comparison.
    Lines requests;
  } cases[] = {
      {"one output per input",
       2,
       {"-m", "invoices", "a.pdf", "b.pdf"},
       "a.pdf -> a.csv\nb.pdf -> b.csv\n"
       "Would process 2 files, 2 at a time (28 free document slots).\n",
       "",
       "",
       checked},
      {"at a time: the fewest of workers, free slots and files",
       29,
       {"-o", "out.csv", "invoices", "a.pdf", "b.pdf", "c.pdf"},
       "a.pdf -> out.csv\nb.pdf -> out.csv\nc.pdf -> out.csv\n"
       "Would process 3 files, 1 at a time (1 free document slots).\n",
       "",
       "",
       checked},
      {"--workers",
       0,
       {"--workers", "2", "invoices", "a.pdf", "b.pdf", "c.pdf"},
       "a.pdf -> standard output\nb.pdf -> standard output\nc.pdf -> standard output\n"
       "Would process 3 files, 2 at a time (30 free document slots).\n",
       "",
       "",
       checked},
      {"a classifier the account lacks: no plan",
       0,
       {"-m", "nope", "a.pdf"},
       "",
       "",
       "classification failed: there is no classifier named 'nope'",
       checked},
      {"a read profile the account lacks",
       0,
       {"-m", "-r", "nope", "invoices", "a.pdf"},
       "",
       "",
       "classification failed: there is no read profile named 'nope'",
       {"GET /classifiers", "GET /documents", "GET /read-profiles"}},
      {"a full account: nothing looked up beyond the slots",
       30,
       {"-m", "invoices", "a.pdf"},
       "",
       "",
       "classification failed: all document slots are full",
       {"GET /documents"}},
      {"what would stop the run, after the plan",
       0,
       {"-o", "gone/x.csv", "--failed-list", "a.pdf/failed.txt", "invoices", "a.pdf"},
       "a.pdf -> gone/x.csv\nWould process 1 files, 1 at a time (30 free document slots).\n",
       "'a.pdf' is not a directory\nthe directory 'gone' does not exist\n",
       "classification failed: the dry run found 2 problems",
       checked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_ = std::make_shared<FakeService>(c.held);
    std::vector<std::string> words = {"classify", "-f", "csv", "--dry-run"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    Outcome o = Run(ClassifyCommand, words);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.log, c.log);
    EXPECT_EQ(o.err, c.err);
    // The lookups are compared as a sorted list, so the test does not depend on the order in which
    // they are sent.
    Lines requests = o.requests;
    std::sort(requests.begin(), requests.end());
    EXPECT_EQ(requests, c.requests);
    EXPECT_EQ(madeFiles(), Lines{}) << "a dry run makes no file";
    // Equal to the starting number, so nothing was uploaded and left there, and none of the
    // account's own documents was deleted.
    EXPECT_EQ(service_->DocumentsHeld(), static_cast<size_t>(c.held));
  }
}

TEST_F(ProcessingRunTest, OutcomesOfARun) {
  const std::string header = "File,Document Type,Confident,Relative Confidence\n";
  const struct Case {
    const char* name;
    std::string bContent;
    std::vector<std::string> words;
    std::string err;
    std::string written;  // out.csv
    // An upper bound, because once a file stops the run, whether the files after it were already
    // uploaded is left open.
    size_t uploads;       // at most
    // A 404 under -k may mean a missing document or a missing classifier, and the listing tells
    // them apart. So "lost" and "nope" cost one listing each, while the 422 of "refused" costs
    // none.
    size_t listings;      // GET /classifiers
    // "*" stands for a status that is not checked, used for files after the one that stopped the
    // run.
    Lines statuses;       // of a, b and c in the summary
  } cases[] = {
      {"every file",
       "b.pdf",
       {"invoices"},
       "",
       header + "a.pdf,invoice,true,1.000\nb.pdf,invoice,true,1.000\nc.pdf,invoice,true,1.000\n",
       3,
       0,
       {"ok", "ok", "ok"}},
      {"a failing file stops the run",
       "refused",
       {"invoices"},
       "classification failed: Error classifying file b.pdf: unreadable",
       header + "a.pdf,invoice,true,1.000\n",
       3,
       0,
       {"ok", "failed", "*"}},
      {"-k goes on past it",
       "refused",
       {"-k", "invoices"},
       "classification failed: 1 of 3 files failed",
       header + "a.pdf,invoice,true,1.000\nc.pdf,invoice,true,1.000\n",
       3,
       0,
       {"ok", "failed", "ok"}},
      {"-k goes on past a document gone missing, once the classifier is seen",
       "lost",
       {"-k", "invoices"},
       "classification failed: 1 of 3 files failed",
       header + "a.pdf,invoice,true,1.000\nc.pdf,invoice,true,1.000\n",
       3,
       1,
       {"ok", "failed", "ok"}},
      {"-k stops at once for a classifier the account lacks",
       "b.pdf",
       {"-k", "nope"},
       "classification failed: Error classifying file a.pdf: no classifier nope",
       "",
       2,
       1,
       {"failed", "*", "*"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_ = std::make_shared<FakeService>();
    // Written for every case, since the content of the case before would otherwise remain. out.csv
    // also stays between cases, so the last one, which expects it empty, shows that the run
    // empties an existing -o file.
    dir_.WriteFile("b.pdf", c.bContent);
    std::vector<std::string> words = {
        "classify", "-f", "csv", "-o", "out.csv", "--workers", "1", "--summary-json", "s.json"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    // The files come last because the classifier's name, which ends the case's own words, has to
    // stand before them.
    words.insert(words.end(), {"a.pdf", "b.pdf", "c.pdf"});
    Outcome o = Run(ClassifyCommand, words);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(dir_.ReadFile("out.csv"), c.written);
    EXPECT_LE(count(o.requests, "POST /documents"), c.uploads);
    EXPECT_EQ(count(o.requests, "GET /classifiers"), c.listings);
    // Checked for the failing cases too: a run that stops early must still delete what it
    // uploaded.
    EXPECT_EQ(service_->DocumentsHeld(), 0u) << "every temporary document deleted";
    const json summary = json::parse(dir_.ReadFile("s.json"));
    EXPECT_EQ(summary["exit_status"], c.err.empty() ? 0 : 1);
    for (size_t i = 0; i < c.statuses.size(); ++i) {
      if (c.statuses[i] != "*") {
        EXPECT_EQ(summary["files"][i]["status"], c.statuses[i]) << i;
      }
    }
  }
}

// Which inputs share an output is worked out over the inputs the run processes, so the marks
// must land on the right lines when a skipped input lies between them.
TEST_F(ProcessingRunTest, DryRunMarksSharedOutputsAroundASkippedInput) {
  // With -m both a.pdf and a.txt lead to a.csv. The inputs processed are a.pdf, c.pdf and a.txt,
  // so a.txt is third among them but fourth on the command line; marks placed by the shorter
  // list's positions would fall on c.pdf.
  dir_.WriteFile("a.txt", "a.txt");
  dir_.WriteFile("b.csv", "kept");
  fs::last_write_time("b.pdf", fs::last_write_time("b.csv") - std::chrono::hours(1));
  Outcome o = Run(ClassifyCommand, {"classify", "-f", "csv", "-m", "--skip-existing", "--dry-run",
                                    "invoices", "a.pdf", "b.pdf", "c.pdf", "a.txt"});
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out,
            "a.pdf -> a.csv (shared with a.txt)\n"
            "b.pdf -> skipped (output up to date)\n"
            "c.pdf -> c.csv\n"
            "a.txt -> a.csv (shared with a.pdf)\n"
            "Would process 3 files, 3 at a time (30 free document slots).\n"
            "1 outputs are written by more than one input; the later replaces the earlier.\n");
  EXPECT_EQ(o.log, "");
}

// Credentials are resolved after the inputs are listed, so a run that fails there still leaves
// its records: every input not started, and in the failed list to run again.
TEST_F(ProcessingRunTest, ARunRefusedItsCredentialsStillLeavesItsRecords) {
  credentialsErr_ = Error::New("Please run 'pelko login' to connect to your account.");
  Outcome o =
      Run(ClassifyCommand, {"classify", "-f", "csv", "-o", "out.csv", "--failed-list", "failed.txt",
                            "--summary-json", "s.json", "invoices", "a.pdf", "b.pdf"});
  // The whole text is compared, so this error comes back as it is, without the "classification
  // failed: " that precedes other failures.
  EXPECT_EQ(o.err, credentialsErr_.Text());
  EXPECT_EQ(o.requests, Lines{});
  EXPECT_EQ(dir_.ReadFile("out.csv"), "") << "made before the credentials, and left empty";
  EXPECT_EQ(dir_.ReadFile("failed.txt"), "a.pdf\nb.pdf\n");
  const json summary = json::parse(dir_.ReadFile("s.json"));
  EXPECT_EQ(summary["exit_status"], 1);
  EXPECT_EQ(summary["counts"]["not_started"], 2);
}

// The documents an earlier, killed run left behind are deleted before the free slots are
// counted, so an account they filled has room again.
TEST_F(ProcessingRunTest, DocumentsAnEarlierRunLeftAreDeletedBeforeTheSlotsAreCounted) {
  // Starts with no free slot, so the three uploads below can only succeed if the leftovers are
  // deleted first.
  service_ = std::make_shared<FakeService>(TotalDocumentSlots);
  const std::string ledgers = dir_.Path("state/pelko/ledger");
  auto made = MakePrivateDirectories(ledgers);
  ASSERT_TRUE(made.ok()) << made.error().Text();
  // A ledger as a killed run leaves it: the account, then two created documents with nothing
  // recorded after them. "id" is the client id Run gives its client, and held-0 and held-1 are
  // documents the fake service holds.
  dir_.WriteFile("state/pelko/ledger/killed.ledger", LedgerHeader(LedgerAccount{kApiUrl, "id"}) +
                                                         LedgerCreatedLine("held-0") +
                                                         LedgerCreatedLine("held-1"));
  Outcome o = Run(ClassifyCommand, {"classify", "-f", "csv", "-o", "out.csv", "invoices", "a.pdf",
                                    "b.pdf", "c.pdf"});
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.log, "Deleted 2 temporary documents left by an earlier run.\n");
  // Stops the test here if fewer were sent, as the range taken below would run past the end of the
  // list.
  ASSERT_GE(o.requests.size(), 3u);
  EXPECT_EQ(Lines(o.requests.begin(), o.requests.begin() + 3),
            (Lines{"DELETE /documents/held-0", "DELETE /documents/held-1", "GET /documents"}));
  EXPECT_EQ(count(o.requests, "POST /documents"), 3u);
  // The run's three uploads are gone again, so the account is short of just the two leftovers.
  EXPECT_EQ(service_->DocumentsHeld(), static_cast<size_t>(TotalDocumentSlots - 2));
  EXPECT_FALSE(dir_.Exists("state/pelko/ledger/killed.ledger"));
}

}  // namespace
}  // namespace pelko
