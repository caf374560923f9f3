// What no flag of a processing command may do to the user's files, with the real pelko-e2e against
// the emulator: report files that would replace an input, the -o file or a device are refused
// before anything is sent, several binary results never share one -o file, outputs that two
// inputs write are said, and a dry run finds what the real run would fail on.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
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

// Each test fills the directory Work() with files, runs commands in it and compares the exit
// status, both output streams and the files left behind. Tests of refusals take a Snapshot first,
// run their cases, then require that RequestsTotal() is still zero or that a second Snapshot is
// equal, or both. Runs that are meant to succeed come after those checks, because they change the
// counters and the directory. After each test, TearDown checks that the emulator holds no
// documents.
const std::string kPelko = PELKO_E2E_BIN;
// Given as flags, so no configuration file is needed and no warning about one can mix with the
// messages compared here.
const Words kCredentials = {"--client-id", "test-id", "--client-secret", "test-secret"};
// The number INV-1 serves as a marker: finding it in an output shows that the result came from
// this text.
const std::string kInvoice = "INVOICE\nInvoice Number: INV-1\n";

// Every entry under `dir` with its type, mode, bytes, modification time and link target.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  // Keyed by path relative to dir, so two snapshots can be compared with == and a missing or
  // additional entry counts as a difference.
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    struct stat st;
    // lstat describes a link itself, not its target, so a link replaced by a regular file changes
    // the picture.
    if (lstat(entry.path().c_str(), &st) != 0) continue;
    // The mode holds the file type as well as the permissions. The time is kept to the nanosecond
    // so that rewriting a file with the same bytes can also be noticed.
    std::string picture = std::to_string(st.st_mode) + "@" + std::to_string(st.st_mtim.tv_sec) +
                          "." + std::to_string(st.st_mtim.tv_nsec) + ":";
    // Only regular files are read; opening a fifo that has no writer would block the test.
    if (S_ISREG(st.st_mode)) picture += ReadFile(entry.path());
    if (S_ISLNK(st.st_mode)) picture += fs::read_symlink(entry.path()).string();
    tree[fs::relative(entry.path(), dir).string()] = picture;
  }
  return tree;
}

// Each test gets a reset emulator, an empty HOME and an empty directory "work" to run pelko in.
class OutputSafetyE2e : public EmulatorTest {
 protected:
  void SetUp() override {
    EmulatorTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so it has to be asked
    // for here before going on.
    if (HasFatalFailure()) return;
    fs::create_directories(Work());
  }

  // Runs after every test, so a command that leaves an uploaded document behind fails the test
  // that ran it.
  void TearDown() override { ExpectDocumentsHeld(0); }

  // A level below the temporary directory, so a test can put files beside it that neither patterns
  // nor snapshots see.
  fs::path Work() const { return fs::path(temp_.path()) / "work"; }

  // The credentials go before the command word and the arguments keep their order after them.
  // Relative paths in args are resolved in Work().
  RunResult Pelko(const Words& args, const std::map<std::string, std::string>& env = {}) {
    RunOptions options;
    options.args = kCredentials;
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.workDir = Work().string();
    options.env = env;
    return RunBinary(kPelko, options);
  }

  long RequestsTotal() {
    auto counters = control().GetCounters();
    EXPECT_TRUE(counters.ok()) << counters.error().Text();
    // If the counters cannot be read, -1 makes a comparison with 0 fail as well, instead of
    // passing for no requests.
    return counters.ok() ? counters->requestsTotal : -1;
  }

  // The test framework makes a new fixture object for each test, so no test sees another's files.
  TempDir temp_{"pelko-output-safety-e2e-"};
};

// --- Report files ------------------------------------------------------------------------------

TEST_F(OutputSafetyE2e, ReportFilesThatWouldDestroyAFileAreRefusedBeforeAnyRequest) {
  WriteFile(Work() / "in" / "a.txt", kInvoice);
  WriteFile(Work() / "in" / "b.txt", kInvoice);
  WriteFile(Work() / "out.json", "[]\n");  // the -o file, which a refusal leaves as it was
  fs::create_directory(Work() / "dir");
  ASSERT_EQ(::mkfifo((Work() / "fifo").c_str(), 0600), 0);
  // A link's target is resolved from the directory holding the link, so in/b.txt means the file
  // under Work().
  fs::create_symlink("in/b.txt", Work() / "link-to-input");
  fs::create_symlink("dev", Work() / "link-to-device");
  // A device node of the test's own, never the machine's.
  const bool haveDevice = ::mknod((Work() / "dev").c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0;

  // Each path is tried with both report flags. The text in why follows the flag and the path as
  // typed, while an input is named as the command line or the pattern gave it.
  const struct Kind {
    const char* name;
    std::string path;
    std::string why;  // after "Error: FLAG 'PATH' "
  } kinds[] = {
      {"an input named on the command line", "in/a.txt",
       "is also the input 'in/a.txt'; choose another file"},
      {"an input a pattern matched", "in/b.txt",
       "is also the input 'in/b.txt'; choose another file"},
      {"the -o file", "out.json", "is also the -o file; choose another file"},
      {"the -o file by another spelling", "./dir/../out.json",
       "is also the -o file; choose another file"},
      {"a device", "dev", "is a device, not a regular file; choose a file"},
      {"a directory", "dir", "is a directory, not a regular file; choose a file"},
      {"a fifo", "fifo", "is a fifo, not a regular file; choose a file"},
      {"a link to an input", "link-to-input", "is also the input 'in/b.txt'; choose another file"},
      {"a link to a device", "link-to-device", "is a device, not a regular file; choose a file"},
  };
  // Taken after the last file, link and node is made, so that any later difference comes from the
  // runs.
  const auto before = Snapshot(Work());
  for (const char* flag : {"--failed-list", "--summary-json"}) {
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(std::string(flag) + " " + kind.name);
      // The substring matches both "dev" and "link-to-device", the two cases that need the node.
      if (!haveDevice && kind.path.find("dev") != std::string::npos) continue;
      RunResult r = Pelko({"extract", "-k", "-o", "out.json", "-f", "json", flag, kind.path,
                           "invoices", "in/a.txt", "in/*b.txt"});
      EXPECT_EQ(r.exitStatus, 1);
      EXPECT_EQ(r.out, "");
      // For the link to an input and --failed-list this gives: Error: --failed-list
      // 'link-to-input' is also the input 'in/b.txt'; choose another file.
      EXPECT_EQ(r.err, "Error: " + std::string(flag) + " '" + kind.path + "' " + kind.why + ".\n");
    }
  }
  // The summary and the results cannot share standard output; both reports cannot share a file.
  const struct Case {
    const char* name;
    Words args;
    std::string err;
  } cases[] = {
      {"the summary on standard output with the results",
       {"classify", "--summary-json", "-", "doctypes", "in/a.txt"},
       "Error: --summary-json - writes the summary to standard output, where the results go "
       "too; use -o or -m for the results.\n"},
      {"the summary on standard output with the results, -o -",
       {"read", "-o", "-", "--summary-json", "-", "in/a.txt"},
       "Error: --summary-json - writes the summary to standard output, where the results go "
       "too; use -o or -m for the results.\n"},
      {"both reports in one file",
       {"redact", "-m", "with-extractor", "--failed-list", "r.txt", "--summary-json", "./r.txt",
        "invoices", "in/a.txt"},
       "Error: --failed-list and --summary-json both name './r.txt'; choose two files.\n"},
      {"both reports on standard output",
       {"read", "-m", "--failed-list", "-", "--summary-json", "-", "in/a.txt"},
       "Error: --failed-list and --summary-json both name '-'; choose two files.\n"},
      {"a dry run refuses as the run would",
       {"extract", "--dry-run", "-m", "--failed-list", "in/a.txt", "invoices", "in/*.txt"},
       "Error: --failed-list 'in/a.txt' is also the input 'in/a.txt'; choose another file.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = Pelko(c.args);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // Covers both loops above, since the counter is read only here.
  EXPECT_EQ(RequestsTotal(), 0) << "nothing may reach the service";
  EXPECT_EQ(Snapshot(Work()), before) << "not a byte, not a time, not a link changed";
}

TEST_F(OutputSafetyE2e, ADocumentInThePlaceOfAForgottenReportNameIsRefused) {
  // `--failed-list scans/*.pdf` after the shell: the first scan became the list's name.
  const std::string scan =
      std::string("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", 15) + std::string(3, '\0') + "\n%%EOF\n";
  WriteFile(Work() / "scans" / "a.pdf", scan);
  WriteFile(Work() / "scans" / "b.pdf", scan);
  WriteFile(Work() / "notes.txt", "not a summary\n");
  // The length is given so that the zero bytes stay in: two names of 11 characters, each with its
  // separator, make 24.
  WriteFile(Work() / "old-list.txt", std::string("scans/b.pdf\0scans/c.pdf\0", 24));
  // A small JSON object is enough to count as an earlier summary and may be replaced.
  WriteFile(Work() / "old-summary.json", "{\n  \"command\": \"read\"\n}\n");
  const auto before = Snapshot(Work());
  // What the file holds decides, not its name: notes.txt is refused as a summary because its text
  // is not JSON.
  const struct Case {
    Words args;
    std::string err;
  } cases[] = {
      {{"read", "-m", "-k", "--failed-list", "scans/a.pdf", "scans/b.pdf"},
       "Error: --failed-list 'scans/a.pdf' holds something other than a list of file names; "
       "choose another file.\n"},
      {{"read", "-m", "-k", "--summary-json", "scans/a.pdf", "scans/b.pdf"},
       "Error: --summary-json 'scans/a.pdf' holds something other than a JSON summary; choose "
       "another file.\n"},
      {{"read", "-m", "--summary-json", "notes.txt", "scans/b.pdf"},
       "Error: --summary-json 'notes.txt' holds something other than a JSON summary; choose "
       "another file.\n"},
      {{"read", "-m", "-0", "--failed-list", "scans/a.pdf", "scans/b.pdf"},
       "Error: --failed-list 'scans/a.pdf' holds something other than a list of file names; "
       "choose another file.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    RunResult r = Pelko(c.args);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(RequestsTotal(), 0);
  // Checked before the successful run below, which replaces both old reports.
  EXPECT_EQ(Snapshot(Work()), before);

  // The reports of earlier runs are replaced as ever.
  // A list written with -0 is still a list for a run without it.
  RunResult again = Pelko({"read", "-m", "--failed-list", "old-list.txt", "--summary-json",
                           "old-summary.json", "scans/b.pdf"});
  EXPECT_EQ(again.exitStatus, 0) << again.err;
  // Nothing failed, so the list is emptied; the names from the earlier run must not remain.
  EXPECT_EQ(ReadFile(Work() / "old-list.txt"), "");
  EXPECT_EQ(json::parse(ReadFile(Work() / "old-summary.json"))["counts"]["ok"], 1);
}

TEST_F(OutputSafetyE2e, ADashIsStandardOutputAndALinkKeepsItsPlace) {
  WriteFile(Work() / "a.txt", kInvoice);
  // One name that works and one that does not, so each run has both a result and an entry for its
  // failed list.
  WriteFile(Work() / "list.txt", "a.txt\nmissing.txt\n");
  WriteFile(Work() / "reports" / "failed.txt", "old\n");
  fs::create_symlink("reports/failed.txt", Work() / "failed-link");
  fs::create_symlink("reports/summary.json", Work() / "summary-link");  // dangling: made anew

  RunResult r = Pelko({"extract", "-k", "-m", "--from-list", "list.txt", "--failed-list", "-",
                       "--summary-json", "summary-link", "invoices"});
  // One file failed, so the status is 1 even though the other was processed.
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.out, "missing.txt\n") << "the failed list on standard output";
  // A dash taken literally would have made a file of that name in the working directory.
  EXPECT_FALSE(fs::exists(Work() / "-"));
  // Moving a finished file over the link would turn it into a regular file; the link has to stay
  // and its target receive the data.
  EXPECT_TRUE(fs::is_symlink(Work() / "summary-link"));
  // With false as the last argument, parse reports bad input through is_discarded() instead of
  // throwing, so the assertion below can fail with a message.
  json summary = json::parse(ReadFile(Work() / "reports" / "summary.json"), nullptr, false);
  ASSERT_FALSE(summary.is_discarded());
  EXPECT_EQ(summary["counts"]["failed"], 1);

  // The roles are swapped in this run: the failed list goes through a link and the summary goes to
  // standard output.
  RunResult s = Pelko({"extract", "-k", "-o", "all.csv", "-f", "csv", "--from-list", "list.txt",
                       "--failed-list", "failed-link", "--summary-json", "-", "invoices"});
  EXPECT_EQ(s.exitStatus, 1);
  // The entire output is parsed, so anything printed besides the summary would make this fail.
  json onStdout = json::parse(s.out, nullptr, false);
  ASSERT_FALSE(onStdout.is_discarded()) << s.out;
  EXPECT_EQ(onStdout["files"][0]["output"], "all.csv");
  EXPECT_TRUE(fs::is_symlink(Work() / "failed-link")) << "the link stays";
  EXPECT_EQ(ReadFile(Work() / "reports" / "failed.txt"), "missing.txt\n") << "its target replaced";
  EXPECT_NE(ReadFile(Work() / "all.csv").find("INV-1"), std::string::npos);
}

// --- Binary results and -o --------------------------------------------------------------------

TEST_F(OutputSafetyE2e, OneOutputFileHoldsOneBinaryResult) {
  WriteFile(Work() / "a.txt", kInvoice);
  WriteFile(Work() / "b.txt", kInvoice);
  WriteFile(Work() / "list.txt", "b.txt\n");
  // An existing file as the -o target, so a run that opened it before refusing would change the
  // snapshot.
  WriteFile(Work() / "kept.pdf", "%PDF-1.4 kept\n");
  // Each case reaches more than one input in a different way: by name, by a pattern, by a list, or
  // by naming a.txt twice, which counts as two. The pattern *.txt matches list.txt too, which
  // makes three. In the last case -o stands before the sub-command and the run is a dry one.
  const Words cases[] = {
      {"read", "-f", "pdf", "-o", "kept.pdf", "a.txt", "b.txt"},
      {"read", "-f", "kldoc", "-o", "kept.pdf", "*.txt"},
      {"read", "-f", "pdf", "-o", "kept.pdf", "a.txt", "--from-list", "list.txt"},
      {"read", "-f", "pdf", "-o", "kept.pdf", "a.txt", "a.txt"},
      {"redact", "with-extractor", "-o", "kept.pdf", "invoices", "a.txt", "b.txt"},
      {"redact", "-o", "kept.pdf", "with-extractor", "--dry-run", "invoices", "a.txt", "b.txt"},
  };
  const auto before = Snapshot(Work());
  for (const Words& args : cases) {
    SCOPED_TRACE(args[0] + " " + args[2] + " " + args.back());
    RunResult r = Pelko(args);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.out, "");
    // The N is a letter of the message itself, not a place where the count is filled in.
    EXPECT_EQ(r.err, "Error: -o can hold one binary result; use -m for N files.\n");
  }
  EXPECT_EQ(RequestsTotal(), 0);
  EXPECT_EQ(Snapshot(Work()), before);

  // Text may still be gathered in one file, and one PDF fits.
  RunResult text = Pelko({"read", "-o", "all.txt", "a.txt", "b.txt"});
  EXPECT_EQ(text.exitStatus, 0) << text.err;
  RunResult one = Pelko({"read", "-f", "pdf", "-o", "one.pdf", "a.txt"});
  EXPECT_EQ(one.exitStatus, 0) << one.err;
  // rfind with position 0 can match only at the very start, so this asks whether the file begins
  // with the PDF marker.
  EXPECT_EQ(ReadFile(Work() / "one.pdf").rfind("%PDF-", 0), 0u);
}

TEST_F(OutputSafetyE2e, AnOutputFileThatAPatternMatchesIsRefused) {
  WriteFile(Work() / "a.txt", kInvoice);
  // The name is both the -o file and a match for *.txt, as when the same command line is used a
  // second time.
  WriteFile(Work() / "all.txt", "the results of an earlier run\n");
  const auto before = Snapshot(Work());
  RunResult r = Pelko({"read", "-o", "all.txt", "*.txt"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err,
            "Error: the output file 'all.txt' is also the input 'all.txt'; choose another output "
            "file.\n");
  EXPECT_EQ(RequestsTotal(), 0);
  // The earlier results must survive the refusal, so the file may not be emptied before the check.
  EXPECT_EQ(Snapshot(Work()), before);
  // A new -o file is made after the patterns are expanded, so they never match it.
  RunResult fresh = Pelko({"read", "-o", "new.txt", "--summary-json", "s.json", "*.txt"});
  EXPECT_EQ(fresh.exitStatus, 0) << fresh.err;
  const json summary = json::parse(ReadFile(Work() / "s.json"));
  // A set makes the comparison independent of the order in which the summary lists the files.
  std::set<std::string> inputs;
  for (const auto& file : summary["files"]) {
    inputs.insert(file["input"].get<std::string>());
  }
  // new.txt also fits the pattern and exists by the end of the run, but may not appear as an
  // input.
  EXPECT_EQ(inputs, (std::set<std::string>{"a.txt", "all.txt"}));
}

// --- Outputs that two inputs write --------------------------------------------------------------

TEST_F(OutputSafetyE2e, SharedOutputsAreWarnedOfAndTheReplacedResultIsMarked) {
  // doc.txt and doc.pdf differ only in their extension, so with -m and csv both lead to
  // coll/doc.csv.
  WriteFile(Work() / "coll" / "doc.txt", kInvoice);
  WriteFile(Work() / "coll" / "doc.pdf", "Dear Sir,\nA letter.\n");
  WriteFile(Work() / "coll" / "other.txt", kInvoice);
  // The last two are one file in two spellings. They write the same output too, but that is not a
  // clash between different inputs.
  const Words inputs = {"coll/doc.txt", "coll/doc.pdf", "coll/other.txt", "./coll/other.txt"};

  Words dry = {"classify", "--dry-run", "-m", "-f", "csv", "doctypes"};
  dry.insert(dry.end(), inputs.begin(), inputs.end());
  RunResult plan = Pelko(dry);
  EXPECT_EQ(plan.exitStatus, 0) << plan.err;
  EXPECT_EQ(plan.err, "");
  // Four inputs are planned but only one output counts as shared: the two spellings of other.txt
  // carry no remark. The shared lines each name the other input.
  EXPECT_EQ(plan.out,
            "coll/doc.txt -> coll/doc.csv (shared with coll/doc.pdf)\n"
            "coll/doc.pdf -> coll/doc.csv (shared with coll/doc.txt)\n"
            "coll/other.txt -> coll/other.csv\n"
            "./coll/other.txt -> coll/other.csv\n"
            "Would process 4 files, 4 at a time (30 free document slots).\n"
            "1 outputs are written by more than one input; the later replaces the earlier.\n");

  Words run = {"classify", "-m", "-f", "csv", "--summary-json", "s.json", "doctypes"};
  run.insert(run.end(), inputs.begin(), inputs.end());
  RunResult r = Pelko(run);
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  // Once per shared name, the same file named twice not among them.
  EXPECT_EQ(r.err,
            "Warning: coll/doc.txt and coll/doc.pdf both write coll/doc.csv; the later replaces "
            "the earlier.\n");
  json summary = json::parse(ReadFile(Work() / "s.json"));
  // Three ok and one replaced make up the four inputs; both spellings of other.txt count as ok.
  EXPECT_EQ(summary["counts"]["ok"], 3);
  EXPECT_EQ(summary["counts"]["replaced"], 1);
  // Files are processed several at a time, so either input may finish last. The test takes the
  // winner from the summary instead of assuming one.
  std::string kept;
  std::string replaced;
  for (const auto& file : summary["files"]) {
    // Entries with another output have no rival and must be ok; the two that write doc.csv are
    // sorted by their status below.
    if (file["output"] != "coll/doc.csv") {
      EXPECT_EQ(file["status"], "ok");
      continue;
    }
    (file["status"] == "ok" ? kept : replaced) = file["input"];
  }
  // Both names being filled shows that one of the two inputs was marked ok and the other was not.
  ASSERT_FALSE(kept.empty());
  ASSERT_FALSE(replaced.empty());
  EXPECT_NE(kept, replaced);
  // The file holds the result of the input marked ok.
  const std::string csv = ReadFile(Work() / "coll" / "doc.csv");
  // The comma after the name makes it match as a whole field of the CSV file.
  EXPECT_NE(csv.find(kept + ","), std::string::npos) << csv;
  EXPECT_EQ(csv.find(replaced + ","), std::string::npos) << csv;

  // Without a shared name nothing is said, and the counts keep their keys.
  RunResult plain = Pelko({"classify", "-m", "-f", "csv", "--summary-json", "s.json", "doctypes",
                           "coll/other.txt", "coll/other.txt"});
  EXPECT_EQ(plain.exitStatus, 0) << plain.err;
  EXPECT_EQ(plain.err, "");
  // The key is left out, not set to zero, so a reader of the summary must cope with its absence.
  EXPECT_FALSE(json::parse(ReadFile(Work() / "s.json"))["counts"].contains("replaced"));
}

// --- Dry runs -------------------------------------------------------------------------------

TEST_F(OutputSafetyE2e, DryRunFindsWhatTheRunWouldFailOn) {
  WriteFile(Work() / "a.txt", kInvoice);
  // A regular file where two of the cases need a directory, so the path below it cannot be
  // created.
  WriteFile(Work() / "blocked", "a file where a directory would go\n");
  fs::create_directory(Work() / "adir");
  // One usable name and two bad ones, each of which must be reported with its own reason.
  WriteFile(Work() / "list.txt", "a.txt\nmissing.txt\nadir\n");
  const struct Case {
    const char* name;
    Words args;
    // One line for each problem in the order expected; the number in the closing message is worked
    // out from these lines.
    std::string problems;
  } cases[] = {
      {"an output directory blocked by a file",
       {"extract", "--dry-run", "-m", "--output-dir", "blocked/out", "invoices", "a.txt"},
       "--output-dir 'blocked/out' is blocked by the file 'blocked'\n"},
      {"names from the list that are missing or no file",
       {"read", "--dry-run", "-m", "--from-list", "list.txt"},
       "--from-list names 'missing.txt', which does not exist\n"
       "--from-list names 'adir', which is a directory, not a regular file\n"},
      {"a directory matched as an input",
       {"classify", "--dry-run", "doctypes", "a*"},
       "adir is a directory\n"},
      {"files in directories that do not exist",
       {"classify", "--dry-run", "-o", "nowhere/out.table", "--failed-list", "blocked/f.txt",
        "doctypes", "a.txt"},
       "'blocked' is not a directory\n"
       "the directory 'nowhere' does not exist\n"},
  };
  const auto before = Snapshot(Work());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = Pelko(c.args);
    EXPECT_EQ(r.exitStatus, 1);
    // Problems do not suppress the plan: it goes to standard output while they go to standard
    // error.
    EXPECT_NE(r.out.find("Would process"), std::string::npos) << "the plan is still shown";
    // Each problem ends with a line feed, so counting those counts the problems: the list case has
    // two and expects "2 problems".
    const auto count = static_cast<size_t>(std::count(c.problems.begin(), c.problems.end(), '\n'));
    // The closing message uses a noun for the work that differs from the command word for extract
    // and classify, as in "extraction failed".
    const std::string failed = c.args[0] == "read"      ? "read"
                               : c.args[0] == "extract" ? "extraction"
                                                        : "classification";
    const std::string found = count == 1 ? "1 problem" : std::to_string(count) + " problems";
    EXPECT_EQ(r.err,
              c.problems + "Error: " + failed + " failed: the dry run found " + found + ".\n");
  }
  // A dry run may not create the directories it looks for, nor any report file.
  EXPECT_EQ(Snapshot(Work()), before);

  // Root is not held back by permission bits, so the closed directory would be no obstacle to it.
  if (::geteuid() != 0) {
    // Mode 0500 lets the input be read but no file be created beside it, where -m would put the
    // output. The mode is set back to 0700 before the checks, so the directory can be removed even
    // if one of them fails.
    fs::create_directory(Work() / "closed");
    WriteFile(Work() / "closed" / "c.txt", kInvoice);
    ::chmod((Work() / "closed").c_str(), 0500);
    RunResult r = Pelko({"read", "--dry-run", "-m", "closed/c.txt"});
    ::chmod((Work() / "closed").c_str(), 0700);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err,
              "cannot create files in 'closed': access closed: permission denied\n"
              "Error: read failed: the dry run found 1 problem.\n");
  }
}

// --- Smaller refusals and messages --------------------------------------------------------------

TEST_F(OutputSafetyE2e, NulNeedsAListAndADirectoryIsNoInput) {
  WriteFile(Work() / "a.txt", kInvoice);
  fs::create_directory(Work() / "many");
  RunResult nul = Pelko({"read", "-0", "a.txt"});
  EXPECT_EQ(nul.exitStatus, 1);
  EXPECT_EQ(nul.err, "Error: --null needs --from-list or --failed-list.\n");
  // Read before the next run, which does send requests.
  EXPECT_EQ(RequestsTotal(), 0);

  // A single worker handles one file at a time, which keeps the messages in a fixed order, and -k
  // lets the run go on to a.txt after the directory fails.
  RunResult dir = Pelko({"read", "-k", "-o", "all.txt", "--workers", "1", "many", "a.txt"});
  EXPECT_EQ(dir.exitStatus, 1);
  EXPECT_EQ(dir.err,
            "Error reading file many: many is a directory\n"
            "Error: read failed: 1 of 2 files failed.\n");
  auto counters = control().GetCounters();
  ASSERT_TRUE(counters.ok());
  // The one upload belongs to a.txt.
  EXPECT_EQ(counters->Route("POST /documents"), 1) << "the directory is never uploaded";
}

TEST_F(OutputSafetyE2e, TemporaryOutputsAreNeverInputs) {
  WriteFile(Work() / "hid" / "a.txt", kInvoice);
  // What a killed run leaves: a hidden, unlocked temporary output.
  WriteFile(Work() / "hid" / ".a.ocr.txt.pelko-abc123.tmp", "half a resu");
  RunResult r = Pelko({"read", "-m", "--summary-json", "s.json", "hid/*"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  // A count of one shows that the leftover was not taken as a second input.
  EXPECT_EQ(json::parse(ReadFile(Work() / "s.json"))["files"].size(), 1u);
  // The text output begins with the three bytes of the UTF-8 byte order mark, followed by the
  // document's text unchanged.
  EXPECT_EQ(ReadFile(Work() / "hid" / "a.ocr.txt"), "\xEF\xBB\xBF" + kInvoice);
  EXPECT_FALSE(fs::exists(Work() / "hid" / ".a.ocr.txt.pelko-abc123.tmp")) << "tidied up";
}

TEST_F(OutputSafetyE2e, AStateDirectoryThatCannotHoldALedgerIsSaidOnce) {
  WriteFile(Work() / "a.txt", kInvoice);
  WriteFile(Work() / "b.txt", kInvoice);
  const fs::path state = fs::path(temp_.path()) / "state-is-a-file";
  // A regular file makes creating a directory below it fail for every user, root included, which a
  // permission bit would not.
  WriteFile(state, "");
  RunResult r = Pelko({"read", "-m", "a.txt", "b.txt"}, {{"XDG_STATE_HOME", state.string()}});
  // Having no ledger is only worth a warning; the exit status still tells whether the files were
  // processed.
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  const std::string dir = state.string() + "/pelko/ledger";
  // Compared in full, so the warning must appear once for the run and not once for each of the two
  // files.
  EXPECT_EQ(r.err, "Warning: cannot keep a ledger in " + dir + ": mkdir " + state.string() +
                       "/pelko: not a directory; documents of a killed run will not be cleaned\n");
  EXPECT_TRUE(fs::exists(Work() / "b.ocr.txt")) << "the run goes on without it";
}

}  // namespace
}  // namespace pelko::e2e
