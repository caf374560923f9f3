// The batch flags of the processing commands with the real pelko-e2e against the emulator: runs
// that go on past failing files, resume from a list, write outputs elsewhere, skip what is done,
// preview themselves, and leave a list and a summary of what became of every input.

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "emulator_fixture.h"
#include "run_binary.h"
#include "test_files.h"
#include "testing/temp_dir.h"

namespace pelko::e2e {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;
using Names = std::vector<std::string>;
using nlohmann::json;

// The path of the program under test comes from a macro, so this file does not compile unless the
// build defines PELKO_E2E_BIN.
const std::string kPelko = PELKO_E2E_BIN;
// The UTF-8 byte order mark. The ordered read test expects one before the text of each input, so a
// joined output holds as many marks as files.
const std::string kBom = "\xEF\xBB\xBF";
const Words kCredentials = {"--client-id", "test-id", "--client-secret", "test-secret"};

// The lines of a text, each without its line feed.
Names Lines(const std::string& text, char separator = '\n') {
  // std::getline ends a line at the separator, so a final separator adds no empty entry: "a\n"
  // gives one line and "" gives none. An empty line in the middle is kept, which lets the counts
  // of error lines below catch a stray blank one.
  Names lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line, separator)) lines.push_back(line);
  return lines;
}

// Every file under `dir` with its bytes and modification time: a picture of a tree to compare.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  // Keys are paths relative to `dir`, in sorted order, so two snapshots compare with == and a file
  // added, removed or changed makes them differ.
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // lstat describes a symbolic link itself rather than its target. An entry that cannot be
    // examined is left out of the picture.
    struct stat st;
    if (lstat(entry.path().c_str(), &st) != 0) continue;
    // Mode and time to the nanosecond go in beside the bytes, so a file rewritten with the same
    // content still shows as changed.
    std::string picture = std::to_string(st.st_mode) + "@" + std::to_string(st.st_mtim.tv_sec) +
                          "." + std::to_string(st.st_mtim.tv_nsec) + ":";
    if (entry.is_regular_file()) picture += ReadFile(entry.path());
    tree[fs::relative(entry.path(), dir).string()] = picture;
  }
  return tree;
}

// Each test gets a reset emulator, an empty HOME and an empty directory "work" to run pelko in.
class BatchE2e : public EmulatorTest {
 protected:
  // The base fixture has to be ready first. A fatal failure there returns only from its own
  // function, so it is checked for here before directories are made for a test that cannot run.
  void SetUp() override {
    EmulatorTest::SetUp();
    if (HasFatalFailure()) return;
    root_ = temp_.path();
    fs::create_directories(root_ / "work");
  }

  // Every test ends with this check: the service must hold just the documents the test itself put
  // there. A test that preloads documents has to set preloaded_ to their number, or the check
  // counts them as left behind by pelko.
  void TearDown() override { ExpectDocumentsHeld(preloaded_); }

  fs::path Work() const { return root_ / "work"; }

  // Runs pelko to its end with the credentials ahead of `args`. An empty workDir means "work", so
  // relative names in arguments, lists and expected messages all start from there.
  RunResult Pelko(const Words& args, const std::string& workDir = "",
                  std::optional<std::string> input = std::nullopt) {
    RunOptions options;
    options.args = kCredentials;
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.workDir = workDir.empty() ? Work().string() : workDir;
    options.stdinBytes = std::move(input);
    return RunBinary(kPelko, options);
  }

  // A failed query marks the test as failed but hands back default counters, so the caller can go
  // on to its other checks without reading a missing value.
  Counters GetCounters() {
    auto counters = control().GetCounters();
    EXPECT_TRUE(counters.ok()) << counters.error().Text();
    return counters.ok() ? *counters : Counters{};
  }

  // `count` small invoices work/<dir>/f000.txt ..., their names in list order; those whose
  // number is in `unreadable` can never be extracted.
  Names MakeBatch(int count, const std::set<int>& unreadable = {},
                  const std::string& dir = "batch") {
    fs::create_directories(Work() / dir);
    Names names;
    for (int i = 0; i < count; ++i) {
      char name[32];
      // Three digits with leading zeros make name order equal number order: 7 becomes f007.txt and
      // sorts before f010.txt.
      std::snprintf(name, sizeof name, "f%03d.txt", i);
      // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
      // before pelko starts. The extra line is what makes a file's extraction fail.
      std::ofstream(Work() / dir / name) << "INVOICE\nInvoice Number: INV-" << i << "\n"
                                         << (unreadable.count(i) ? "UNREADABLE SCAN\n" : "");
      // The name keeps its directory and is relative to "work", the same spelling that error
      // lines, lists and summaries are expected to use.
      names.push_back(dir + "/" + name);
    }
    return names;
  }

  // Writes a list file in "work" and returns its name.
  std::string List(const std::string& name, const Names& names, char separator = '\n') {
    // The separator follows every name, the last one included, and no names give an empty file.
    // That is also the form the failed lists are compared with.
    std::string text;
    for (const auto& n : names) text += n + separator;
    WriteFile(Work() / name, text);
    return name;
  }

  // Holds everything a test writes; root_ is its path and is set in SetUp, so it is empty before
  // that.
  TempDir temp_{"pelko-batch-e2e-"};
  fs::path root_;
  // How many documents TearDown expects the service to hold; zero for a test that preloads none.
  long preloaded_ = 0;
};

// --- Refusals ----------------------------------------------------------------------------------

TEST_F(BatchE2e, RefusalsComeBeforeAnythingIsSent) {
  // The named inputs do exist, so a refusal can come only from the flags or from where a path
  // leads, not from a missing file.
  MakeBatch(2);
  // A sibling of "work": ../outside/x.txt is a real file that lies above the directory pelko runs
  // in.
  fs::create_directories(root_ / "outside");
  WriteFile(root_ / "outside" / "x.txt", "INVOICE\n");
  // A command line with the exact standard error it must give; exit status 1 and an empty standard
  // output are common to all cases.
  const struct Case {
    const char* name;
    Words args;
    std::string err;
  } cases[] = {
      {"no workers",
       {"read", "--workers", "0", "batch/f000.txt"},
       "Error: --workers must be between 1 and 30.\n"},
      {"too many workers",
       {"extract", "--workers", "31", "invoices", "batch/f000.txt"},
       "Error: --workers must be between 1 and 30.\n"},
      {"workers not a number",
       {"classify", "--workers", "4x", "doctypes", "batch/f000.txt"},
       "Error: --workers must be between 1 and 30.\n"},
      {"output directory without -m",
       {"read", "--output-dir", "out", "batch/f000.txt"},
       "Error: --output-dir needs --multiple-files.\n"},
      {"skip-existing without -m",
       {"redact", "with-extractor", "-o", "x.pdf", "--skip-existing", "invoices", "batch/f000.txt"},
       "Error: --skip-existing needs --multiple-files.\n"},
      {"a list that cannot be read",
       {"extract", "--from-list", "nowhere.txt", "invoices"},
       "Error: cannot read the list 'nowhere.txt': open nowhere.txt: no such file or directory.\n"},
      {"an input above the current directory",
       {"extract", "-m", "--output-dir", "out", "invoices", "batch/f000.txt", "../outside/x.txt"},
       "Error: --output-dir needs inputs below the current directory, not '../outside/x.txt'.\n"},
      {"an absolute input",
       {"read", "-m", "--output-dir", "out", (root_ / "outside" / "x.txt").string()},
       "Error: --output-dir needs inputs below the current directory, not '" +
           (root_ / "outside" / "x.txt").string() + "'.\n"},
      {"an input that climbs out and back is refused by its cleaned path",
       {"read", "-m", "--output-dir", "out", "batch/../../work/batch/f000.txt"},
       "Error: --output-dir needs inputs below the current directory, not "
       "'batch/../../work/batch/f000.txt'.\n"},
      {"neither files nor a list",
       {"classify", "-k", "doctypes"},
       "Error: required argument 'files' not provided.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = Pelko(c.args);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // The emulator is not reset between the cases, so this one zero covers all of them, and it rules
  // out even a request for a token.
  EXPECT_EQ(GetCounters().requestsTotal, 0) << "nothing may reach the service";
  EXPECT_FALSE(fs::exists(Work() / "out"));
}

// --- Going on past failures ------------------------------------------------------------------

TEST_F(BatchE2e, KeepGoingTriesEveryFileAndAccountsForEachOne) {
  std::set<int> unreadable;
  // Picks 7, 27, 47 and so on up to 187, spread over the batch so that good files come both before
  // and after each failure.
  for (int i = 7; i < 200; i += 20) unreadable.insert(i);  // 10 of 200: 5 %
  Names inputs = MakeBatch(200, unreadable);
  ASSERT_FALSE(control().SetFaults(0, 2, 16));
  ASSERT_FALSE(control().SetLatency(2, 3));

  RunResult r = Pelko({"extract", "-k", "-m", "-f", "json", "--failed-list", "failed.txt",
                       "--summary-json", "summary.json", "invoices", "batch/*.txt"});
  EXPECT_EQ(r.exitStatus, 1);
  // With -m the results go to a file per input, so nothing belongs on standard output. The test
  // stops here if something is there.
  ASSERT_EQ(r.out, "");

  std::set<std::string> failed;
  // Turns numbers into names, for example 7 into batch/f007.txt.
  for (int i : unreadable) failed.insert(inputs[static_cast<size_t>(i)]);
  // One line per failure as it happens, then the count.
  Names errLines = Lines(r.err);
  // Ten failures and the closing count make 11 lines. Equality also shows that retried requests
  // leave no messages of their own.
  ASSERT_EQ(errLines.size(), failed.size() + 1) << r.err;
  EXPECT_EQ(errLines.back(), "Error: extraction failed: 10 of 200 files failed.");
  // Files run side by side, so failures may be reported in varying order. Sets compare the lines
  // without it, and the line count above excludes repeats.
  std::set<std::string> reported;
  for (size_t i = 0; i + 1 < errLines.size(); ++i) reported.insert(errLines[i]);
  std::set<std::string> expectedLines;
  for (const auto& name : failed) {
    expectedLines.insert("Error extracting file " + name + ": unreadable scan");
  }
  EXPECT_EQ(reported, expectedLines);

  // Written results: exactly the inputs that did not fail.
  for (const auto& name : inputs) {
    // The output lies beside its input with the extension replaced: batch/f008.txt gives
    // batch/f008.json, while batch/f007.txt must leave no file at all.
    fs::path output = Work() / fs::path(name).replace_extension(".json");
    EXPECT_EQ(fs::exists(output), !failed.count(name)) << name;
  }
  // The failed list names exactly the failures, in list order (the glob's order is not fixed,
  // so the summary's order is the reference).
  Names failedList = Lines(ReadFile(Work() / "failed.txt"));
  EXPECT_EQ(std::set<std::string>(failedList.begin(), failedList.end()), failed);

  // Parsing with exceptions off turns broken JSON into a discarded value, so the test can fail
  // with the file's text instead of a thrown error.
  json summary = json::parse(ReadFile(Work() / "summary.json"), nullptr, false);
  ASSERT_FALSE(summary.is_discarded()) << ReadFile(Work() / "summary.json");
  EXPECT_EQ(summary["command"], "extract");
  EXPECT_EQ(summary["exit_status"], 1);
  // The whole object is compared, so each count must be present even when zero, and an additional
  // key would fail as well. 190 and 10 add up to the 200 inputs.
  EXPECT_EQ(
      summary["counts"],
      json({{"ok", 190}, {"failed", 10}, {"skipped", 0}, {"cancelled", 0}, {"not_started", 0}}));
  // Together with the set comparison after the loop this shows that each input is listed exactly
  // once: 200 entries that cover 200 different names leave no room for a repeat.
  ASSERT_EQ(summary["files"].size(), 200u);
  Names failedInSummary;
  std::set<std::string> listed;
  for (const auto& file : summary["files"]) {
    std::string input = file["input"];
    listed.insert(input);
    // Output and error exclude each other: a failed file has an error and a null output, a good
    // one the reverse.
    if (file["status"] == "failed") {
      failedInSummary.push_back(input);
      EXPECT_EQ(file["error"], "Error extracting file " + input + ": unreadable scan");
      EXPECT_TRUE(file["output"].is_null());
    } else {
      EXPECT_EQ(file["status"], "ok");
      EXPECT_EQ(file["output"], fs::path(input).replace_extension(".json").string());
      EXPECT_TRUE(file["error"].is_null());
      // An upload, an extraction and a deletion, each at least 2 ms late.
      EXPECT_GE(file["duration_ms"].get<long>(), 5) << input;
    }
  }
  EXPECT_EQ(listed, std::set<std::string>(inputs.begin(), inputs.end()));
  EXPECT_EQ(failedInSummary, failedList) << "both in list order";
  // Connections were dropped and the requests retried; every upload was deleted (TearDown).
  auto log = control().RequestLog();
  ASSERT_TRUE(log.ok()) << log.error().Text();
  EXPECT_GT(
      std::count_if(log->begin(), log->end(), [](const LoggedRequest& q) { return q.dropped; }), 4);
}

TEST_F(BatchE2e, WithoutKeepGoingTheFirstFailureStopsAndTheRestIsListed) {
  // The first file is the one that fails, so nothing can have succeeded before the run stops.
  Names inputs = MakeBatch(20, {0});
  // The account has 30 slots, so 29 stored documents leave one for pelko.
  ASSERT_FALSE(control().PreloadDocuments("stored earlier", 29).error());
  preloaded_ = 29;  // one slot: files go one after another, in list order
  std::string list = List("all.txt", inputs);
  RunResult r = Pelko({"extract", "-o", "out.table", "--failed-list", "left.txt", "--summary-json",
                       "summary.json", "--from-list", list, "invoices"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err,
            "Error: extraction failed: Error extracting file batch/f000.txt: unreadable "
            "scan.\n");
  // Without -k the failed list holds the file that failed and the 19 that were not done, in the
  // order of all.txt. It therefore equals the full list and can be fed back to --from-list.
  EXPECT_EQ(Lines(ReadFile(Work() / "left.txt")), inputs) << "failed and never started";
  json summary = json::parse(ReadFile(Work() / "summary.json"));
  EXPECT_EQ(summary["counts"]["failed"], 1);
  EXPECT_EQ(summary["counts"]["ok"], 0);
  // Whether a file counts as cancelled or as not started depends on how far it got when the run
  // stopped, so only the sum is fixed: 20 inputs less the one failure.
  EXPECT_EQ(summary["counts"]["not_started"].get<int>() + summary["counts"]["cancelled"].get<int>(),
            19);
  // The last file of the list had no chance to start, so no time is recorded for it.
  EXPECT_EQ(summary["files"][19]["duration_ms"], 0);
}

TEST_F(BatchE2e, KeepGoingWithTheBarPrintsFailuresAboveIt) {
  Names inputs = MakeBatch(3, {1});
  RunResult r = Pelko({"extract", "-k", "-p", "-o", "out.csv", "-f", "csv", "invoices",
                       "batch/f000.txt", "batch/f001.txt", "batch/f002.txt"});
  EXPECT_EQ(r.exitStatus, 1);
  const std::string line = "Error extracting file batch/f001.txt: unreadable scan\n";
  // The full bar is 68 equals signs wide. Failed files count as processed too, so it reaches 3/3
  // although one of the three failed.
  const std::string fullBar = "Processing file [3/3] [" + std::string(68, '=') + "]\n";
  ASSERT_NE(r.err.find(line), std::string::npos) << r.err;
  // The message is followed by the bar again, which ends full before the count.
  EXPECT_NE(r.err.find("Processing file", r.err.find(line)), std::string::npos) << r.err;
  // Searching for the bar and the count as one string requires that they follow each other
  // directly, with the bar's line ended first.
  EXPECT_NE(r.err.find(fullBar + "Error: extraction failed: 1 of 3 files failed.\n"),
            std::string::npos)
      << r.err;
  // Three inputs less the failed one leave two rows of results below the header.
  EXPECT_EQ(Lines(ReadFile(Work() / "out.csv")).size(), 1u + 2u * 1u) << "a header and two rows";
}

TEST_F(BatchE2e, KeepGoingStillStopsAtOnceForAFullAccountOrAFailedWrite) {
  Names inputs = MakeBatch(12);
  // Answers an upload the way a full account does. The failure concerns the account and not the
  // file, so -k must not carry the run on to the next one.
  ScriptedAnswer full;
  full.method = "POST";
  full.path = "/documents";
  full.status = 409;
  full.body = json{{"message", "All 30 document slots are in use"}};
  const struct Case {
    const char* name;
    bool scriptFullAccount;
    Words args;
    std::string errBegins;
  } cases[] = {
      {"no free slot for an upload",
       true,
       {"extract", "-k", "--workers", "1", "-o", "out.jsonl", "-f", "jsonl", "invoices",
        "batch/*.txt"},
       "Error: extraction failed: Error extracting file batch/"},
      {"the -o file cannot be written",
       false,
       {"extract", "-k", "--workers", "1", "-o", "/dev/full", "-f", "jsonl", "invoices",
        "batch/*.txt"},
       "Error: extraction failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Upload counts are checked per case, so each case begins from a reset emulator. The answer is
    // scripted after the reset, so that it belongs to this case alone.
    ASSERT_FALSE(control().Reset(true));
    if (c.scriptFullAccount) {
      ASSERT_FALSE(control().Script(full));
    }
    // /dev/full can be opened, but writing to it fails for lack of space. The second case
    // therefore gets past opening its output and fails when a result is written.
    RunResult r = Pelko(c.args);
    EXPECT_EQ(r.exitStatus, 1);
    // The failing file's line (when a file failed) and then the error that stopped the run.
    Names lines = Lines(r.err);
    ASSERT_FALSE(lines.empty());
    // At most two lines: the second case may have no failing file to report, so a single line is
    // allowed as well.
    EXPECT_LE(lines.size(), 2u) << r.err;
    // rfind with position 0 looks at the start of the string alone, so this tests that the line
    // begins with the text.
    EXPECT_EQ(lines.back().rfind(c.errBegins, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find("files failed"), std::string::npos) << "no count: the run stopped";
    EXPECT_LE(GetCounters().Route("POST /documents"), 3) << "no file starts after the stop";
  }
}

TEST_F(BatchE2e, KeepGoingStopsAtOnceForAFailureEveryFileWouldMeet) {
  // Refuses extraction for any document and any extractor. The number of times is far above the 40
  // files of the cases that use it, so no file gets through; the status is filled in per case.
  ScriptedAnswer refused;
  refused.method = "POST";
  refused.path = "/documents/*/extract/*";
  refused.times = 1000;
  refused.body = json{{"message", "not for you"}};
  const struct Case {
    const char* name;
    int files;
    Words args;
    // Empty where the emulator's own answer to an unknown name is wanted; otherwise the status
    // with which every extraction is refused.
    std::optional<int> scriptedStatus;
    std::string errBegins, errEnds;
  } cases[] = {
      {"an unknown extractor",
       100,
       {"extract", "-k", "-o", "out.csv", "-f", "csv", "nosuchextractor"},
       std::nullopt,
       "Error: extraction failed: Error extracting file batch/",
       ": extractor 'nosuchextractor' not found."},
      {"an unknown classifier",
       40,
       {"classify", "-k", "-m", "nosuchclassifier"},
       std::nullopt,
       "Error: classification failed: Error classifying file batch/",
       ": classifier 'nosuchclassifier' not found."},
      {"an unknown read profile",
       40,
       {"read", "-k", "-o", "out.txt", "-r", "nosuchprofile"},
       std::nullopt,
       "Error: read failed: Error reading file batch/",
       ": read profile 'nosuchprofile' not found."},
      {"an unknown extractor to redact with",
       40,
       {"redact", "-m", "with-extractor", "-k", "nosuchextractor"},
       std::nullopt,
       "Error: redaction failed: Error redacting file batch/",
       ": extractor 'nosuchextractor' not found."},
      {"access refused",
       40,
       {"extract", "-k", "-o", "out.csv", "-f", "csv", "invoices"},
       403,
       "Error: extraction failed: Error extracting file batch/",
       ": not for you."},
      {"credentials refused",
       40,
       {"extract", "-k", "-o", "out.csv", "-f", "csv", "invoices"},
       401,
       "Error: extraction failed: Error extracting file batch/",
       ": not for you."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(control().Reset(true));
    // The first case makes 100 files and the later ones 40. Without the removal the pattern would
    // still match f040.txt to f099.txt, and the failed list would not equal `inputs`. It also
    // clears results written beside the inputs.
    fs::remove_all(Work() / "batch");
    Names inputs = MakeBatch(c.files);
    // Slow enough answers that every worker has its upload under way before the first failure.
    ASSERT_FALSE(control().SetLatency(2, 6));
    if (c.scriptedStatus) {
      refused.status = *c.scriptedStatus;
      ASSERT_FALSE(control().Script(refused));
    }
    Words args = c.args;
    // The report flags come after the resource name and before the files, so the cases also rely
    // on flags being accepted between positional arguments.
    for (const char* flag : {"--failed-list", "failed.txt", "--summary-json", "summary.json"}) {
      args.push_back(flag);
    }
    args.push_back("batch/*.txt");
    RunResult r = Pelko(args);
    EXPECT_EQ(r.exitStatus, 1);
    Names lines = Lines(r.err);
    // Files already under way may meet the same refusal, but it must be told once. Stopping the
    // test here also keeps lines[0] within range.
    ASSERT_EQ(lines.size(), 1u) << "one error line, not one per file:\n" << r.err;
    EXPECT_EQ(lines[0].rfind(c.errBegins, 0), 0u) << r.err;
    EXPECT_TRUE(lines[0].ends_with(c.errEnds)) << r.err;
    // No more than 30 documents fit in the account at once. Each case has at least 40 files, so
    // some must remain that were not uploaded.
    EXPECT_LE(GetCounters().Route("POST /documents"), 30) << "only what was already in flight";
    Names failed = Lines(ReadFile(Work() / "failed.txt"));
    // Compared as sets because the order in which the pattern is expanded is not fixed.
    EXPECT_EQ(std::set<std::string>(failed.begin(), failed.end()),
              std::set<std::string>(inputs.begin(), inputs.end()))
        << "every input, the files never started included";
    json summary = json::parse(ReadFile(Work() / "summary.json"));
    EXPECT_EQ(summary["counts"]["ok"], 0);
    EXPECT_GE(summary["counts"]["failed"].get<int>(), 1);
    // Shows that the run stopped early rather than failing file by file to the end.
    EXPECT_GT(summary["counts"]["not_started"].get<int>(), 0);
    // Checked within the loop because the next reset would clear away documents left behind;
    // TearDown sees only the state after the last case.
    ExpectDocumentsHeld(0);
  }
}

TEST_F(BatchE2e, KeepGoingGoesOnPastA404OfOneFilesDocument) {
  Names inputs = MakeBatch(6);
  // The same status as an unknown extractor might bring, but the message names a document. That
  // concerns one file, so with -k the other five must still be processed.
  ScriptedAnswer gone;
  gone.method = "POST";
  gone.path = "/documents/*/extract/*";
  gone.status = 404;
  gone.body = json{{"message", "document 'x' not found"}};
  ASSERT_FALSE(control().Script(gone));
  RunResult r = Pelko({"extract", "-k", "-o", "out.csv", "-f", "csv", "invoices", "batch/*.txt"});
  EXPECT_EQ(r.exitStatus, 1);
  Names lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 2u) << r.err;
  EXPECT_TRUE(lines[0].ends_with(": document 'x' not found")) << r.err;
  EXPECT_EQ(lines[1], "Error: extraction failed: 1 of 6 files failed.");
  Counters counters = GetCounters();
  // One upload for each of the six files: the one whose document vanished is not uploaded a second
  // time.
  EXPECT_EQ(counters.Route("POST /documents"), 6);
  EXPECT_EQ(counters.Route("GET /extractors"), 1) << "the extractor was looked up once";
}

TEST_F(BatchE2e, DryRunOfAnUnknownResourceFailsWithOneLookup) {
  MakeBatch(2);
  const struct Case {
    const char* name;
    Words args;
    std::string err;
    // The request that looks the named resource up. It must be made once, and no document may be
    // uploaded.
    std::string lookup;
  } cases[] = {
      {"extractor",
       {"extract", "--dry-run", "nosuchextractor", "batch/*.txt"},
       "Error: extraction failed: there is no extractor named 'nosuchextractor'.\n",
       "GET /extractors"},
      {"classifier",
       {"classify", "--dry-run", "-m", "Doctypes", "batch/*.txt"},
       "Error: classification failed: there is no classifier named 'Doctypes'.\n",
       "GET /classifiers"},
      {"read profile",
       {"read", "--dry-run", "-r", "nosuchprofile", "batch/*.txt"},
       "Error: read failed: there is no read profile named 'nosuchprofile'.\n",
       "GET /read-profiles"},
      {"read profile of an extraction",
       {"redact", "--dry-run", "-m", "with-extractor", "-r", "nosuchprofile", "invoices",
        "batch/*.txt"},
       "Error: redaction failed: there is no read profile named 'nosuchprofile'.\n",
       "GET /read-profiles"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The counts below are exact, so requests of the previous case must not be among them.
    ASSERT_FALSE(control().Reset(true));
    RunResult r = Pelko(c.args);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    Counters counters = GetCounters();
    EXPECT_EQ(counters.Route(c.lookup), 1);
    EXPECT_EQ(counters.Route("POST /documents"), 0);
  }
}

// --- Resuming -----------------------------------------------------------------------------------

TEST_F(BatchE2e, AnInterruptedRunResumesFromItsFailedList) {
  Names inputs = MakeBatch(60);
  // Slow answers stretch the run over 60 files with four workers, so the interrupt arrives while
  // many files are still waiting.
  ASSERT_FALSE(control().SetLatency(20, 40, 3));
  // Set by the thread that runs pelko and read by this one, hence atomic. It has its value before
  // it is used, since the deletions waited for below can come only from a started process.
  std::atomic<pid_t> pid{0};
  RunResult first;
  // RunBinary returns when the program has ended, so it runs in a thread of its own while this one
  // waits for the right moment to interrupt.
  std::thread run([&] {
    RunOptions options;
    options.args = kCredentials;
    options.args.insert(options.args.end(),
                        {"extract", "-k", "-m", "--workers", "4", "--failed-list", "todo.txt",
                         "invoices", "batch/*.txt"});
    options.workDir = Work().string();
    options.started = [&](pid_t p) { pid = p; };
    first = RunBinary(kPelko, options);
  });
  // A deletion is a file's last request, so twelve of them mean about twelve files are done and
  // well over forty are left.
  auto busy = control().WaitForCounters(
      [](const Counters& c) { return c.Route("DELETE /documents/{id}") >= 12; });
  // EXPECT and not ASSERT: leaving the test here would destroy a thread that has not been joined,
  // which ends the whole test program.
  EXPECT_TRUE(busy.ok()) << busy.error().Text();
  ::kill(pid.load(), SIGINT);
  // `first` is written by the other thread and may be read only after the join.
  run.join();
  // An interrupted run counts as an orderly end: status 0, with the remaining work in the list.
  EXPECT_EQ(first.exitStatus, 0) << first.err;

  Names todo = Lines(ReadFile(Work() / "todo.txt"));
  EXPECT_GT(todo.size(), 0u);
  EXPECT_LT(todo.size(), inputs.size());
  std::set<std::string> doneFirst;
  for (const auto& name : inputs) {
    // No -f is given, so results carry the default extension .table. A file that has one counts as
    // done.
    if (fs::exists(Work() / fs::path(name).replace_extension(".table"))) doneFirst.insert(name);
  }
  for (const auto& name : todo) EXPECT_FALSE(doneFirst.count(name)) << name << " was done";
  // No name is in both groups, as the loop above checks, so sizes that add up to 60 mean that each
  // input is either done or listed, with none lost.
  EXPECT_EQ(doneFirst.size() + todo.size(), inputs.size());

  // The list is both what the second run reads and what it replaces.
  const long uploadsBefore = GetCounters().Route("POST /documents");
  ASSERT_FALSE(control().SetLatency(0, 0));
  RunResult second = Pelko(
      {"extract", "-k", "-m", "--from-list", "todo.txt", "--failed-list", "todo.txt", "invoices"});
  EXPECT_EQ(second.exitStatus, 0) << second.err;
  // The counter runs on from the first run, so the difference is what the second one uploaded.
  EXPECT_EQ(GetCounters().Route("POST /documents") - uploadsBefore, static_cast<long>(todo.size()))
      << "only what was left is uploaded";
  // A run with nothing left still replaces the list, leaving an empty file, so the old names
  // cannot be picked up again.
  EXPECT_EQ(ReadFile(Work() / "todo.txt"), "");
  for (const auto& name : inputs) {
    EXPECT_TRUE(fs::exists(Work() / fs::path(name).replace_extension(".table"))) << name;
  }
}

TEST_F(BatchE2e, ListsNameLiteralPathsAfterTheArguments) {
  WriteFile(Work() / "a.txt", "INVOICE\nInvoice Number: A\n");
  WriteFile(Work() / "b*.txt", "INVOICE\nInvoice Number: STAR\n");
  // A decoy: it would be matched if the listed name b*.txt were expanded as a pattern.
  WriteFile(Work() / "bc.txt", "INVOICE\nInvoice Number: BC\n");
  const struct Case {
    const char* name;
    Words flags;
    std::optional<std::string> input;
  } cases[] = {
      {"lines with CR LF and empty lines", {"--from-list", "list.txt"}, std::nullopt},
      {"NUL-separated names", {"--from-list", "list0.txt", "-0"}, std::nullopt},
      {"standard input", {"--from-list", "-"}, "\nb*.txt\r\n\r\nmissing.txt\n"},
  };
  WriteFile(Work() / "list.txt", "\nb*.txt\r\n\r\nmissing.txt\n");
  // The length is given because the text holds NULs; without it the string would end after b*.txt.
  // The 21 bytes are 6 for b*.txt, 2 NULs, 11 for missing.txt, its NUL, and the literal's own
  // closing NUL. The list thus has an empty name in the middle and another at the end, and both
  // must be ignored.
  WriteFile(Work() / "list0.txt", std::string("b*.txt\0\0missing.txt\0", 21));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One worker and --keep-order fix the order of the results, so that positions in the output
    // can be compared.
    Words args = {"extract",        "-k",    "-f", "csv", "--keep-order", "--workers", "1",
                  "--summary-json", "s.json"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    args.insert(args.end(), {"invoices", "a.txt"});
    RunResult r = Pelko(args, "", c.input);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err,
              "Error extracting file missing.txt: open missing.txt: no such file or directory\n"
              "Error: extraction failed: 1 of 3 files failed.\n");
    // "b*.txt" is the one file of that name, never a pattern matching bc.txt too.
    EXPECT_NE(r.out.find("STAR"), std::string::npos) << r.out;
    // Capital BC occurs only in the invoice number inside bc.txt, so finding it would mean that
    // file was read.
    EXPECT_EQ(r.out.find("BC"), std::string::npos) << r.out;
    // STAR contains an A itself, but two letters in, so the check passes only if an A comes
    // earlier.
    EXPECT_LT(r.out.find("A"), r.out.find("STAR")) << "arguments first";
    json summary = json::parse(ReadFile(Work() / "s.json"));
    Names order;
    for (const auto& f : summary["files"]) order.push_back(f["input"]);
    // The missing file keeps its place in the summary although it could not be opened.
    EXPECT_EQ(order, (Names{"a.txt", "b*.txt", "missing.txt"}));
    EXPECT_TRUE(summary["files"][0]["output"].is_null()) << "standard output";
  }
}

TEST_F(BatchE2e, FailedListWithNulEndsEachNameWithNul) {
  ::umask(022);
  Names inputs = MakeBatch(3, {0, 2});
  // There is no --from-list here: -0 by itself also sets how names end in the failed list.
  RunResult r = Pelko({"extract", "-k", "-0", "--workers", "1", "--failed-list", "f0", "invoices",
                       inputs[0], inputs[1], inputs[2]});
  EXPECT_EQ(r.exitStatus, 1);
  // Adding the character appends a real NUL byte. The last name gets one too, so a reader need not
  // treat it specially.
  EXPECT_EQ(ReadFile(Work() / "f0"), inputs[0] + '\0' + inputs[2] + '\0');
  // 0666 less 022 is 0644. The umask is set at the start of the test and inherited by the program,
  // so the result does not depend on the caller's shell.
  EXPECT_EQ(FileMode(Work() / "f0"), 0666 & ~0022) << "a new file's mode, the umask applied";
}

// --- Where outputs go -------------------------------------------------------------------------

TEST_F(BatchE2e, OutputDirKeepsRelativePathsFromAnotherWorkingDirectory) {
  // pelko runs in here, so ../results means work/results: the output directory is resolved from
  // the program's working directory, not from that of the test.
  fs::path elsewhere = Work() / "elsewhere";
  fs::create_directories(elsewhere / "in" / "a" / "b");
  fs::create_directories(elsewhere / "in" / "c");
  WriteFile(elsewhere / "in" / "a" / "b" / "x.txt", "INVOICE\nInvoice Number: X\n");
  WriteFile(elsewhere / "in" / "c" / "y.txt", "INVOICE\nInvoice Number: Y\n");
  ::umask(022);
  // The second argument spells in/c/y.txt in a roundabout way. Its result must land at the cleaned
  // path in/c/y.json, inside the output directory.
  RunResult r = Pelko({"extract", "-m", "-f", "json", "--output-dir", "../results", "invoices",
                       "in/**/*.txt", "./in/c/../c/y.txt"},
                      elsewhere.string());
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (const char* name : {"in/a/b/x.json", "in/c/y.json"}) {
    json result = json::parse(ReadFile(Work() / "results" / name), nullptr, false);
    EXPECT_FALSE(result.is_discarded()) << name;
  }
  EXPECT_NE(ReadFile(Work() / "results" / "in/a/b/x.json").find("X"), std::string::npos);
  // 0777 less 022 is 0755, for a directory that pelko had to create on the way to x.json.
  EXPECT_EQ(FileMode(Work() / "results" / "in" / "a"), 0755) << "0777 less the umask";
  EXPECT_FALSE(fs::exists(elsewhere / "in" / "a" / "b" / "x.json")) << "nothing beside inputs";
}

TEST_F(BatchE2e, OutputDirStillRefusesToReplaceAnInput) {
  WriteFile(Work() / "data.csv", "a,b\n");
  WriteFile(Work() / "out" / "data.txt", "INVOICE\n");
  // out/data.txt read into "out" as text would be out/out/data.ocr.txt: fine; data.csv
  // extracted to CSV under "." is itself.
  RunResult r = Pelko({"extract", "-m", "-f", "csv", "--output-dir", ".", "invoices", "data.csv"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err,
            "Error: the output file for 'data.csv' would replace the input; use -o to write the "
            "results elsewhere.\n");
  // The clash is found from the paths alone, before a token is even requested.
  EXPECT_EQ(GetCounters().requestsTotal, 0);
}

TEST_F(BatchE2e, SkipExistingLeavesUpToDateOutputsOut) {
  Names inputs = MakeBatch(4);
  // Times are set explicitly because files written moments apart are too close together to compare
  // reliably. Inputs are one hour old, outputs written now are newer, and f002.json is set to two
  // hours old.
  auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& name : inputs) fs::last_write_time(Work() / name, past);
  WriteFile(Work() / "out/batch/f000.json", "{}\n");  // up to date
  WriteFile(Work() / "out/batch/f001.json", "");      // empty: done again
  WriteFile(Work() / "out/batch/f002.json", "{}\n");  // older than its input: done again
  fs::last_write_time(Work() / "out/batch/f002.json", past - std::chrono::hours(1));

  Words args = {"extract",
                "-m",
                "-f",
                "json",
                "--output-dir",
                "out",
                "--skip-existing",
                "--failed-list",
                "failed.txt",
                "--summary-json",
                "s.json",
                "-p",
                "invoices"};
  // f003.txt has no output at all, so three of the four files are to be done: f001, f002 and f003.
  args.insert(args.end(), inputs.begin(), inputs.end());
  RunResult r = Pelko(args);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_NE(r.err.find("Processing file [3/3]"), std::string::npos) << "skipped ones not counted";
  // The note about skipped files comes last on standard error, after the bar has ended.
  EXPECT_EQ(Lines(r.err).back(), "Skipped 1 files whose output is up to date.");
  EXPECT_EQ(ReadFile(Work() / "out/batch/f000.json"), "{}\n");
  EXPECT_NE(ReadFile(Work() / "out/batch/f001.json"), "");
  EXPECT_NE(ReadFile(Work() / "out/batch/f002.json"), "{}\n");
  EXPECT_EQ(GetCounters().Route("POST /documents"), 3);
  // A skipped file is neither failed nor left over, so the list is written but empty.
  EXPECT_EQ(ReadFile(Work() / "failed.txt"), "");
  json summary = json::parse(ReadFile(Work() / "s.json"));
  EXPECT_EQ(summary["files"][0]["status"], "skipped");
  // The existing output was not written by this run, so the summary does not claim it.
  EXPECT_TRUE(summary["files"][0]["output"].is_null());
  EXPECT_EQ(summary["counts"]["ok"], 3);
  EXPECT_EQ(summary["counts"]["skipped"], 1);
}

// --- Previews -------------------------------------------------------------------------------

TEST_F(BatchE2e, DryRunShowsThePlanAndChangesNothing) {
  Names inputs = MakeBatch(3);
  WriteFile(Work() / "out/batch/f001.json", "{}\n");  // newer than its input
  ASSERT_FALSE(control().PreloadDocuments("stored earlier", 26).error());
  // Each case below resets the emulator and stores the same 26 again, so this number also holds
  // for TearDown after the last case.
  preloaded_ = 26;
  // Taken once all files are in place, and from the root rather than "work", so that something
  // written beside the working directory shows as well.
  auto before = Snapshot(root_);

  const struct Case {
    const char* name;
    Words args;
    // The width shown is the smallest of workers, free slots and files to process. In the first
    // case that is 8 workers, 30 - 26 = 4 slots and 2 files once the skipped one is left out, so 2
    // at a time.
    std::string out;
    std::string lookup;  // the one request that checks the named resource, if any
  } cases[] = {
      {"-m with an output directory and skipping",
       {"extract", "--dry-run", "-m", "-f", "json", "--output-dir", "out", "--skip-existing",
        "--workers", "8", "--failed-list", "f.txt", "--summary-json", "s.json", "invoices",
        inputs[0], inputs[1], inputs[2]},
       "batch/f000.txt -> out/batch/f000.json\n"
       "batch/f001.txt -> skipped (output up to date)\n"
       "batch/f002.txt -> out/batch/f002.json\n"
       "Would process 2 files, 2 at a time (4 free document slots).\n",
       "GET /extractors"},
      {"-o, which a run would empty first",
       {"read", "--dry-run", "-o", "all.txt", "batch/f000.txt", "batch/f002.txt"},
       "batch/f000.txt -> all.txt\n"
       "batch/f002.txt -> all.txt\n"
       "Would process 2 files, 2 at a time (4 free document slots).\n",
       ""},
      {"standard output",
       {"classify", "--dry-run", "--workers", "1", "doctypes", "batch/f000.txt"},
       "batch/f000.txt -> standard output\n"
       "Would process 1 files, 1 at a time (4 free document slots).\n",
       "GET /classifiers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(control().Reset(true));
    // The reset drops the stored documents, and without them the plan would not show 4 free slots.
    ASSERT_FALSE(control().PreloadDocuments("stored earlier", 26).error());
    RunResult r = Pelko(c.args);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.out);
    auto log = control().RequestLog();
    ASSERT_TRUE(log.ok()) << log.error().Text();
    // The size is asserted because the entries are read by index below. A case without a named
    // resource makes two requests, the others three.
    ASSERT_EQ(log->size(), c.lookup.empty() ? 2u : 3u)
        << "a token, the free slots and the named resource, nothing else";
    // The first six characters of the path are enough to recognise the token request.
    EXPECT_EQ((*log)[0].method + " " + (*log)[0].path.substr(0, 6), "POST /oauth");
    EXPECT_EQ((*log)[1].method + " " + (*log)[1].path, "GET /documents");
    if (!c.lookup.empty()) {
      EXPECT_EQ((*log)[2].method + " " + (*log)[2].path, c.lookup);
    }
    // Also shows that the files named by --failed-list, --summary-json and -o were not created,
    // nor the missing f000.json and f002.json.
    EXPECT_EQ(Snapshot(root_), before) << "not a byte, not a time changed";
  }
}

TEST_F(BatchE2e, DryRunOfAFullAccountFailsAsARunWould) {
  MakeBatch(1);
  // Fills all 30 slots. The preview asks for the free ones and must fail when there are none,
  // rather than print a plan that could not be carried out.
  ASSERT_FALSE(control().PreloadDocuments("stored earlier", 30).error());
  preloaded_ = 30;
  RunResult r = Pelko({"classify", "--dry-run", "doctypes", "batch/f000.txt"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: classification failed: all document slots are full.\n");
}

// --- Width and order ----------------------------------------------------------------------------

TEST_F(BatchE2e, WorkersBoundsTheFilesInFlight) {
  MakeBatch(24);
  // The delays keep each document in the account long enough for files to overlap; with instant
  // answers the peak might stay at one.
  ASSERT_FALSE(control().SetLatency(5, 15, 2));
  RunResult r = Pelko(
      {"classify", "--workers", "3", "-o", "out.csv", "-f", "csv", "doctypes", "batch/*.txt"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  Counters counters = GetCounters();
  // A file holds one document from its upload to its deletion, so the highest number held at once
  // shows how many files were in flight.
  EXPECT_LE(counters.documentsHeldMax, 3);
  EXPECT_GE(counters.documentsHeldMax, 2) << "the files do run side by side";
  EXPECT_EQ(counters.Route("POST /documents"), 24);
}

TEST_F(BatchE2e, KeepOrderWritesResultsInListOrder) {
  Names inputs = MakeBatch(90, {5, 44});
  // Delays that vary from 0 to 30 ms make files finish in mixed order, so a correct order in the
  // output has to come from --keep-order.
  ASSERT_FALSE(control().SetLatency(0, 30, 9));
  std::reverse(inputs.begin(), inputs.end());  // unlike any order the files would finish in
  List("list.txt", inputs);
  RunResult r = Pelko({"read", "-k", "--keep-order", "-o", "all.txt", "--workers", "30",
                       "--from-list", "list.txt"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;  // reading does not fail on unreadable scans
  std::string expected;
  // Reading returns a file's text unchanged behind a byte order mark. The comparison is of the
  // joined bytes, so a swapped, missing or repeated file shows.
  for (const auto& name : inputs) expected += kBom + ReadFile(Work() / name);
  EXPECT_EQ(ReadFile(Work() / "all.txt"), expected);
  // Up to 30 could run together, but the peak depends on timing, so a much lower limit is used. It
  // is enough to show that order was not bought by running files singly.
  EXPECT_GE(GetCounters().documentsHeldMax, 10) << "many files ran at once";

  // Failures do not hold the others back.
  RunResult e = Pelko({"extract", "-k", "--keep-order", "-f", "jsonl", "--workers", "30",
                       "--from-list", "list.txt", "invoices"});
  EXPECT_EQ(e.exitStatus, 1);
  Names lines = Lines(e.out);
  // 90 files less the two that cannot be extracted. The exact size also keeps the index in the
  // loop below within range.
  ASSERT_EQ(lines.size(), 88u);
  size_t at = 0;
  for (const auto& name : inputs) {
    if (name == "batch/f005.txt" || name == "batch/f044.txt") continue;
    EXPECT_NE(lines[at++].find(name), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace pelko::e2e
