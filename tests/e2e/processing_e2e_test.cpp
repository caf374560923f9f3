// The processing commands (read, extract, classify, redact with-extractor) of the real pelko-e2e
// binary against the emulator: where results land, the order of the checks before anything is
// sent, document slots, failures part-way through a run, and an interrupt.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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

// Runs the built binary as a child process and judges it by exit status, output text, the files it
// leaves and the emulator's counters. Most tests go through RunBinary with piped output;
// RunOnTerminal serves the rules that depend on a console, and BackgroundRun the one test that
// must send a signal mid-run. The fixture lays out new directories before a test, and afterwards
// checks the documents held by the emulator against the number the test preloaded, so an upload
// left behind fails a test that never mentions deletion. Preloading and scripted answers have to
// be in place before the binary starts.
const std::string kPelko = PELKO_E2E_BIN;
// The UTF-8 byte order mark, three bytes long. Since read puts one before each text result,
// counting marks in a file also counts the results in it.
const std::string kBom = "\xEF\xBB\xBF";
// Global options, so the helpers put them in front of the sub-command; leaving them out lets a
// test reach the "Please run 'pelko login'" error.
const Words kCredentials = {"--client-id", "test-id", "--client-secret", "test-secret"};

// The search resumes one character after each hit, so overlapping hits count: "aa" occurs twice in
// "aaa". An empty `part` matches at each position and gives text.size() + 1.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// compare() clamps the length to what `text` has, so a text shorter than the prefix, even an empty
// one, simply compares unequal and nothing is thrown.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// What a program wrote on a pseudo-terminal (standard output and standard error together) and
// how it ended.
struct TerminalRun {
  // Stays -1 when the fork failed or a signal ended the program; only a normal exit replaces it.
  int exitStatus = -1;
  std::string screen;
};

// Runs `path` with standard input, output and error on a pseudo-terminal, as on a console.
TerminalRun RunOnTerminal(const std::string& path, const Words& args, const fs::path& workDir) {
  // execv wants non-const pointers but doesn't write through them. The array borrows the
  // characters of `path` and `args`, which outlive the call, and must end with a null pointer.
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int primary = -1;
  // forkpty starts the child in a session of its own with the new terminal as its standard input,
  // output and error; the parent gets the other end in `primary`. The null arguments accept the
  // default terminal settings and window size.
  pid_t pid = forkpty(&primary, nullptr, nullptr, nullptr);
  if (pid == 0) {
    // The directory changes before execv, so a relative `path` would be looked up in `workDir`.
    // _exit, unlike exit, skips the exit handlers and buffered output the child copied from the
    // test process; 126 and 127 tell a bad directory from a program that could not be run.
    if (chdir(workDir.c_str()) != 0) _exit(126);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  TerminalRun run;
  if (pid < 0) return run;
  char buf[4096];
  // Output is drained before waitpid, because a program that fills the terminal's buffer would
  // block while the parent waited for it to end. The 30 seconds start anew with each chunk, so
  // they limit silence and not the length of the run.
  for (;;) {
    pollfd p{primary, POLLIN, 0};
    if (poll(&p, 1, 30000) <= 0) break;  // a hung program fails the test, not the suite
    ssize_t n = read(primary, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the program and its children have closed the terminal
    run.screen.append(buf, static_cast<size_t>(n));
  }
  // Closing this end comes before the wait: it hangs up the terminal, so a program that was still
  // running after the timeout gets SIGHUP. If that ends it, waitpid returns and the exit status
  // remains -1.
  close(primary);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  // The terminal turns line feeds into CR LF; compare texts as the program wrote them.
  run.screen.erase(std::remove(run.screen.begin(), run.screen.end(), '\r'), run.screen.end());
  return run;
}

// A program started in the background, with standard output and error in files.
class BackgroundRun {
 public:
  // Output goes to files and not pipes, so the program can't block on a full pipe while the test
  // is busy polling the emulator.
  BackgroundRun(const std::string& path, const Words& args, const fs::path& workDir,
                const fs::path& outDir)
      : outFile_(outDir / "bg.out"), errFile_(outDir / "bg.err") {
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      // A signal mask survives both fork and exec. Without this reset, a SIGINT blocked in the
      // test process would stay blocked in the program and Signal(SIGINT) would have no effect.
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      // Both files are opened before chdir, so a relative `outDir` still means the directory as
      // seen by the test process.
      int out = open(outFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // A failure here shows up as exit status 126 from Wait(); started() is true all the same, as
      // it only tells that the fork worked.
      if (out < 0 || err < 0 || chdir(workDir.c_str()) != 0) _exit(126);
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      execv(path.c_str(), argv.data());
      _exit(127);
    }
  }
  // Reached without Wait() when a failed ASSERT leaves the test early. SIGKILL can't be ignored,
  // so the wait that follows ends and neither a running program nor a zombie is left over. After a
  // successful Wait() the pid may belong to another process, hence the check of waited_.
  ~BackgroundRun() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool started() const { return pid_ > 0; }
  // Valid only while started() is true and Wait() has not been called: kill treats a pid of -1 as
  // a broadcast, and a reaped pid can be reused.
  void Signal(int sig) { kill(pid_, sig); }
  // The exit status, -1 when a signal ended the program.
  int Wait() {
    int status = 0;
    // Set only if this child was really reaped; otherwise the destructor still kills and collects
    // it.
    waited_ = waitpid(pid_, &status, 0) == pid_;
    return waited_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Out() const { return ReadFile(outFile_); }
  // Complete only after Wait(); earlier it holds whatever has been written so far.
  std::string Err() const { return ReadFile(errFile_); }

 private:
  fs::path outFile_, errFile_;
  pid_t pid_ = -1;
  bool waited_ = false;
};

// Each test gets, beside a reset emulator and an empty HOME, a directory "docs" with the sample
// texts and PDFs and an empty directory "work" to run pelko in, so every output file named after
// an input must find its way back to "docs".
class ProcessingE2e : public EmulatorTest {
 protected:
  // A failed ASSERT in the base SetUp returns from that function alone, so HasFatalFailure() is
  // needed to stop here too. The samples are copied for each test, which leaves tests free to add,
  // link or overwrite files in "docs".
  void SetUp() override {
    EmulatorTest::SetUp();
    if (HasFatalFailure()) return;
    root_ = temp_.path();
    fs::create_directories(root_ / "docs");
    fs::create_directories(root_ / "work");
    fs::copy(PELKO_SAMPLES_DIR, root_ / "docs");
  }

  // Applies to failed and interrupted runs as well: what the run uploaded must be gone and what
  // the test stored must remain. After Preload(12) and a run of 100 files, 12 documents are
  // expected.
  void TearDown() override { ExpectDocumentsHeld(preloaded_); }

  fs::path Docs() const { return root_ / "docs"; }
  fs::path Work() const { return root_ / "work"; }
  std::string Sample(const std::string& name) const { return ReadFile(Docs() / name); }

  // pelko-e2e with the emulator's credentials, run in "work" with its output piped.
  RunResult Pelko(const Words& args) {
    RunOptions options;
    options.args = kCredentials;
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.workDir = Work().string();
    return RunBinary(kPelko, options);
  }

  // Unlike Pelko(), this merges both output streams into one text, so a test sees messages and
  // results in the order they appeared.
  TerminalRun PelkoOnTerminal(const Words& args, bool withCredentials = true) {
    Words all = withCredentials ? kCredentials : Words{};
    all.insert(all.end(), args.begin(), args.end());
    return RunOnTerminal(kPelko, all, Work());
  }

  // Takes up document slots of an account that has 30: Preload(29) leaves one, which makes the run
  // handle files singly, and Preload(30) leaves none. The total grows only after success, so
  // TearDown doesn't expect documents that were never stored.
  void Preload(int documents) {
    auto ids = control().PreloadDocuments("stored earlier", documents);
    ASSERT_TRUE(ids.ok()) << ids.error().Text();
    preloaded_ += documents;
  }

  // ASSERT can't be used in a function that returns a value, so a failed query is recorded with
  // EXPECT and zero counters are returned; the test has failed by then, even if a later check
  // accepts the zeros.
  Counters GetCounters() {
    auto counters = control().GetCounters();
    EXPECT_TRUE(counters.ok()) << counters.error().Text();
    return counters.ok() ? *counters : Counters{};
  }

  // `count` small text files work/batch/f000.txt ..., each naming its number as an invoice.
  void MakeBatch(int count) {
    fs::create_directories(Work() / "batch");
    for (int i = 0; i < count; ++i) {
      char name[32];
      // Three padded digits make the names sort alike as text and as numbers up to f999, so f002
      // comes before f010.
      std::snprintf(name, sizeof name, "f%03d.txt", i);
      std::ofstream(Work() / "batch" / name) << "INVOICE\nInvoice Number: INV-" << i << "\n";
    }
  }

  TempDir temp_{"pelko-processing-e2e-"};
  fs::path root_;
  long preloaded_ = 0;
};

// --- Where results land ----------------------------------------------------------------------

TEST_F(ProcessingE2e, ReadTextToStandardOutputBeginsEachResultWithTheMark) {
  RunResult r = Pelko({"read", "../docs/invoice-01.txt", "../docs/letter-01.txt"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Results follow one another in the order they finished, nothing between them.
  std::string a = kBom + Sample("invoice-01.txt"), b = kBom + Sample("letter-01.txt");
  EXPECT_TRUE(r.out == a + b || r.out == b + a) << r.out;
}

TEST_F(ProcessingE2e, ReadToOneFileLeavesStandardOutputEmpty) {
  RunResult r = Pelko({"read", "-o", "all.txt", "-p", "../docs/*.txt"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // The bar goes to standard error and stays there, full, after the run.
  const std::string fullBar = "Processing file [3/3] [" + std::string(68, '=') + "]\n";
  // Needed before the subtraction below, which is unsigned and would wrap for a shorter text. Only
  // the end is compared, as the number and timing of earlier redraws aren't fixed; 3/3 counts the
  // three text samples the pattern matches.
  ASSERT_GE(r.err.size(), fullBar.size());
  EXPECT_EQ(r.err.substr(r.err.size() - fullBar.size()), fullBar);
  std::string all = ReadFile(Work() / "all.txt");
  EXPECT_EQ(Occurrences(all, kBom), 3u);
  for (const char* name : {"invoice-01.txt", "invoice-02.txt", "letter-01.txt"}) {
    EXPECT_NE(all.find(kBom + Sample(name)), std::string::npos) << name;
  }
}

TEST_F(ProcessingE2e, ReadMultipleFilesWritesEachFormatBesideItsInput) {
  // `begins` holds the signature that opens each kind of file: the mark for text, "%PDF-" for PDF,
  // and the header of a ZIP archive for kldoc.
  const struct Case {
    const char* format;
    const char* extension;
    std::string begins;
  } cases[] = {
      {"txt", ".ocr.txt", kBom},
      {"pdf", ".ocr.pdf", "%PDF-"},
      {"kldoc", ".ocr.kldoc", "PK\x03\x04"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    RunResult r = Pelko(
        {"read", "-m", "--format", c.format, "../docs/invoice-01.txt", "../docs/letter-02.pdf"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    for (const char* stem : {"invoice-01", "letter-02"}) {
      // The result's name swaps the input's extension: invoice-01.txt gives invoice-01.ocr.txt.
      // Without the ".ocr" part, the txt result would land on the input itself.
      std::string written = ReadFile(Docs() / (std::string(stem) + c.extension));
      EXPECT_TRUE(StartsWith(written, c.begins)) << stem << c.extension;
    }
  }
  EXPECT_EQ(ReadFile(Docs() / "invoice-01.ocr.txt"), kBom + Sample("invoice-01.txt"));
  EXPECT_TRUE(fs::is_empty(Work())) << "nothing is written where pelko runs";
}

TEST_F(ProcessingE2e, ExtractWritesEachFormatWhereAsked) {
  const Words inputs = {"../docs/invoice-01.txt", "../docs/invoice-02.txt"};
  for (const char* format : {"table", "csv", "json"}) {
    SCOPED_TRACE(format);
    Words combined = {"extract", "--format", format, "invoices"};
    combined.insert(combined.end(), inputs.begin(), inputs.end());
    RunResult out = Pelko(combined);
    ASSERT_EQ(out.exitStatus, 0) << out.err;
    EXPECT_EQ(out.err, "");
    EXPECT_NE(out.out.find("INV-0042"), std::string::npos) << out.out;

    Words toFile = combined;
    // Inserted right after the command word, giving extract -o all.out --format csv invoices and
    // the inputs. The three formats share all.out, so the checks below also need each run to
    // replace what the previous one wrote.
    toFile.insert(toFile.begin() + 1, {"-o", "all.out"});
    RunResult file = Pelko(toFile);
    ASSERT_EQ(file.exitStatus, 0) << file.err;
    EXPECT_EQ(file.out, "");
    std::string all = ReadFile(Work() / "all.out");
    EXPECT_NE(all.find("INV-0042"), std::string::npos);

    Words multiple = combined;
    multiple.insert(multiple.begin() + 1, "-m");
    RunResult each = Pelko(multiple);
    ASSERT_EQ(each.exitStatus, 0) << each.err;
    EXPECT_EQ(each.out, "");
    // With -m the extension is the format's own name, so json yields docs/invoice-01.json.
    std::string own = ReadFile(Docs() / ("invoice-01." + std::string(format)));
    EXPECT_NE(own.find("INV-0042"), std::string::npos) << own;
    EXPECT_TRUE(fs::exists(Docs() / ("invoice-02." + std::string(format))));

    if (std::string(format) == "json") {
      // One array for the whole combined run, one array of one result per input file.
      EXPECT_EQ(json::parse(out.out).size(), 2u);
      EXPECT_EQ(json::parse(all).size(), 2u);
      EXPECT_EQ(json::parse(own).size(), 1u);
    }
    if (std::string(format) == "csv") {
      // One header for the whole run; each file of its own begins with it too.
      std::string header = all.substr(0, all.find('\n') + 1);
      // If the file had no line feed, npos + 1 would make the header empty; Occurrences would then
      // return more than 1 for this non-empty text and the check would fail rather than pass by
      // accident.
      EXPECT_EQ(Occurrences(all, header), 1u) << all;
      EXPECT_TRUE(StartsWith(own, header)) << own;
    }
  }
}

// Results may come in either order, so the combined runs only look for both type names. The -m run
// ties a type to its document, as each file there holds the result of one input.
TEST_F(ProcessingE2e, ClassifyWritesEachFormatWhereAsked) {
  for (const char* format : {"table", "csv", "json"}) {
    SCOPED_TRACE(format);
    RunResult out = Pelko(
        {"classify", "-f", format, "doctypes", "../docs/invoice-01.txt", "../docs/letter-01.txt"});
    ASSERT_EQ(out.exitStatus, 0) << out.err;
    EXPECT_EQ(out.err, "");
    EXPECT_NE(out.out.find("Invoice"), std::string::npos) << out.out;
    EXPECT_NE(out.out.find("Letter"), std::string::npos) << out.out;

    RunResult file = Pelko({"classify", "-f", format, "-o", "types.out", "doctypes",
                            "../docs/invoice-01.txt", "../docs/letter-01.txt"});
    ASSERT_EQ(file.exitStatus, 0) << file.err;
    EXPECT_EQ(file.out, "");
    std::string all = ReadFile(Work() / "types.out");
    EXPECT_NE(all.find("Invoice"), std::string::npos) << all;
    EXPECT_NE(all.find("Letter"), std::string::npos) << all;

    RunResult each = Pelko({"classify", "-f", format, "-m", "doctypes", "../docs/invoice-01.txt",
                            "../docs/letter-01.txt"});
    ASSERT_EQ(each.exitStatus, 0) << each.err;
    std::string invoice = ReadFile(Docs() / ("invoice-01." + std::string(format)));
    std::string letter = ReadFile(Docs() / ("letter-01." + std::string(format)));
    EXPECT_NE(invoice.find("Invoice"), std::string::npos) << invoice;
    EXPECT_NE(letter.find("Letter"), std::string::npos) << letter;
    if (std::string(format) == "json") {
      EXPECT_EQ(json::parse(out.out).size(), 2u);
      EXPECT_EQ(json::parse(invoice).size(), 1u);
    }
  }
}

// CSV and JSON name each input as the file list has it, "/" between its elements, so a script
// run where pelko ran can open it: nested inputs, named from another directory and by a pattern.
TEST_F(ProcessingE2e, ResultsNameEachInputByItsPathFromTheWorkingDirectory) {
  fs::create_directories(Docs() / "2020" / "q1");
  fs::copy_file(Docs() / "invoice-01.txt", Docs() / "2020" / "q1" / "invoice-07.txt");
  // The ** also matches no directory at all: the letter lies directly in "docs", and the name
  // expected for it has no extra element.
  const Words inputs = {"../docs/2020/q1/invoice-07.txt", "../docs/**/letter-01.txt"};
  // A set, because results arrive in the order files finish, which can differ between runs.
  const std::set<std::string> want = {"../docs/2020/q1/invoice-07.txt", "../docs/letter-01.txt"};
  struct Case {
    std::string command;
    std::string name;
    std::string format;
  };
  const Case cases[] = {{"extract", "invoices", "csv"},   {"extract", "invoices", "json"},
                        {"extract", "invoices", "jsonl"}, {"classify", "doctypes", "csv"},
                        {"classify", "doctypes", "json"}, {"classify", "doctypes", "jsonl"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.format);
    Words args = {c.command, "-f", c.format, c.name};
    args.insert(args.end(), inputs.begin(), inputs.end());
    RunResult r = Pelko(args);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    std::set<std::string> named;
    // The file name is the first column. Cutting at the first comma works because these paths
    // contain no comma or quote that CSV would have to escape.
    if (c.format == "csv") {
      std::istringstream lines(r.out);
      std::string line;
      std::getline(lines, line);  // the header
      while (std::getline(lines, line)) named.insert(line.substr(0, line.find(',')));
    } else if (c.format == "json") {
      for (const json& result : json::parse(r.out)) named.insert(result.at("filename"));
    } else {
      std::istringstream lines(r.out);
      for (std::string line; std::getline(lines, line);) {
        named.insert(json::parse(line).at("filename"));
      }
    }
    EXPECT_EQ(named, want) << r.out;
    for (const std::string& name : named) {
      // Joining the name to Work() opens it as a script started there would:
      // work/../docs/letter-01.txt.
      EXPECT_TRUE(fs::is_regular_file(Work() / name)) << name << " names no file";
    }
  }
}

// JSON Lines: each line read on its own by a JSON parser gives one object of the JSON array of
// the same run, for all results; one file per input is named .jsonl.
TEST_F(ProcessingE2e, JsonLinesReadLineByLineEqualTheJsonResults) {
  const Words inputs = {"../docs/invoice-01.txt", "../docs/invoice-02.txt",
                        "../docs/letter-01.txt"};
  for (const auto& [command, name] :
       {std::pair{"extract", "invoices"}, std::pair{"classify", "doctypes"}}) {
    SCOPED_TRACE(command);
    Words array = {command, "-f", "json", name};
    array.insert(array.end(), inputs.begin(), inputs.end());
    RunResult whole = Pelko(array);
    ASSERT_EQ(whole.exitStatus, 0) << whole.err;
    // Keyed by file name, since the JSON run and the JSON Lines run may finish the same inputs in
    // different orders.
    std::map<std::string, json> want;
    for (const json& result : json::parse(whole.out)) want[result.at("filename")] = result;

    Words lines = {command, "--format", "jsonl", "-o", "all.jsonl", name};
    lines.insert(lines.end(), inputs.begin(), inputs.end());
    RunResult r = Pelko(lines);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string text = ReadFile(Work() / "all.jsonl");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::map<std::string, json> got;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      // With exceptions off, a bad line gives a discarded value, so the failure can show the line.
      // An empty line is rejected this way too.
      json result = json::parse(line, nullptr, false);
      ASSERT_FALSE(result.is_discarded()) << "not one JSON value: " << line;
      got[result.at("filename")] = result;
    }
    // The map would hide a result written twice under one name; counting line feeds catches it,
    // with 3 inputs giving exactly 3.
    EXPECT_EQ(Occurrences(text, "\n"), inputs.size());
    EXPECT_EQ(got, want);

    Words each = {command, "-f", "jsonl", "-m", name, "../docs/invoice-01.txt"};
    RunResult m = Pelko(each);
    ASSERT_EQ(m.exitStatus, 0) << m.err;
    const std::string own = ReadFile(Docs() / "invoice-01.jsonl");
    // The whole file is parsed as one value and compared with a single element of the array, so an
    // array of one result would not pass. The closing line feed is mere whitespace to the parser.
    EXPECT_EQ(json::parse(own), want.at("../docs/invoice-01.txt"));
    EXPECT_EQ(Occurrences(own, "\n"), 1u);
    // Both commands write to this name. Removing it keeps the classify pass from reading what the
    // extract pass left.
    fs::remove(Docs() / "invoice-01.jsonl");
  }
}

TEST_F(ProcessingE2e, RedactWritesPdfsWhereAsked) {
  // Output flags before and after the sub-command; stdout piped is a valid destination.
  RunResult each = Pelko({"redact", "-m", "with-extractor", "invoices", "../docs/invoice-*"});
  ASSERT_EQ(each.exitStatus, 0) << each.err;
  EXPECT_EQ(each.out, "");
  // The pattern has no extension, so it picks up two text files and one PDF; each must come out as
  // a PDF.
  for (const char* name : {"invoice-01", "invoice-02", "invoice-03"}) {
    EXPECT_TRUE(StartsWith(ReadFile(Docs() / (std::string(name) + ".redacted.pdf")), "%PDF-"))
        << name;
  }

  // One -o file holds one PDF (two back to back would be one unreadable file; they are refused).
  RunResult file =
      Pelko({"redact", "with-extractor", "-o", "one.pdf", "invoices", "../docs/invoice-03.pdf"});
  ASSERT_EQ(file.exitStatus, 0) << file.err;
  std::string one = ReadFile(Work() / "one.pdf");
  EXPECT_TRUE(StartsWith(one, "%PDF-"));
  EXPECT_EQ(Occurrences(one, "%PDF-"), 1u);
  // Counted as well as the header: a second document appended to the first would bring its own end
  // marker.
  EXPECT_EQ(Occurrences(one, "%%EOF"), 1u);

  RunResult piped = Pelko({"redact", "with-extractor", "invoices", "../docs/invoice-01.txt"});
  ASSERT_EQ(piped.exitStatus, 0) << piped.err;
  EXPECT_TRUE(StartsWith(piped.out, "%PDF-"));
}

// --- Checks before anything is sent ------------------------------------------------------------

TEST_F(ProcessingE2e, TerminalRulesRefuseBeforeSending) {
  // Several cases break two rules at once, and the message shows which check runs first. For read,
  // the terminal rule wins over a missing file; for redact, a missing file and missing credentials
  // both win over the terminal rule.
  const struct Case {
    const char* name;
    Words args;
    bool credentials;
    std::string screen;
  } cases[] = {
      {"pdf read to a terminal",
       {"read", "--format", "pdf", "../docs/letter-02.pdf"},
       true,
       "Error: you must use '-o' or '-m' or redirect stdout when the output file format is pdf "
       "or kldoc.\n"},
      {"terminal rule before a missing file",
       {"read", "-f", "kldoc", "missing.pdf"},
       true,
       "Error: you must use '-o' or '-m' or redirect stdout when the output file format is pdf "
       "or kldoc.\n"},
      {"redaction to a terminal",
       {"redact", "with-extractor", "invoices", "../docs/letter-02.pdf"},
       true,
       "Error: you must use '-o' or '-m' or redirect stdout when redacting files.\n"},
      {"redaction: missing file first",
       {"redact", "with-extractor", "invoices", "missing.pdf"},
       true,
       "Error: file does not exist.\n"},
      {"redaction: credentials first",
       {"redact", "with-extractor", "invoices", "../docs/letter-02.pdf"},
       false,
       "Error: Please run 'pelko login' to connect to your account.\n"},
      {"progress bar on a terminal",
       {"read", "-p", "../docs/letter-01.txt"},
       true,
       "Error: The --progress / -p option can only be used when redirecting stdout, or in "
       "combination with -o or -m.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalRun r = PelkoOnTerminal(c.args, c.credentials);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.screen, c.screen);
  }
  // Read once after the loop, so a single request from any of the cases would show.
  EXPECT_EQ(GetCounters().requestsTotal, 0) << "nothing may reach the service";
  EXPECT_FALSE(fs::exists(fs::path(home()) / ".pelko")) << "no configuration is written";
}

TEST_F(ProcessingE2e, TextOnATerminalIsPrinted) {
  TerminalRun r = PelkoOnTerminal({"read", "../docs/letter-01.txt"});
  EXPECT_EQ(r.exitStatus, 0) << r.screen;
  // RunOnTerminal drops carriage returns, so this comparison relies on a sample that has none of
  // its own.
  EXPECT_EQ(r.screen, kBom + Sample("letter-01.txt"));
}

TEST_F(ProcessingE2e, FailuresBeforeTheRun) {
  // With --format csv and -m, the result for data.csv would be named data.csv, the very input.
  std::ofstream(Docs() / "data.csv") << "a,b\n1,2\n";
  // Kept to show afterwards that the refused runs left the file alone. It must not be empty, or a
  // file that had been emptied would still compare equal.
  const std::string invoice02 = ReadFile(Docs() / "invoice-02.txt");
  ASSERT_FALSE(invoice02.empty());
  // The redact case spells the output ../docs/./invoice-02.txt: the same file under a different
  // text, so comparing the two names as strings would not be enough. The message repeats each path
  // as it was given.
  const struct Case {
    const char* name;
    Words args;
    std::string err;
  } cases[] = {
      {"missing file", {"read", "-o", "out.txt", "missing.pdf"}, "Error: file does not exist.\n"},
      {"missing file among several",
       {"extract", "invoices", "../docs/invoice-01.txt", "missing.txt"},
       "Error: file does not exist.\n"},
      {"redact alone", {"redact"}, "Error: must select a subcommand of 'redact'.\n"},
      {"-m would replace the input",
       {"extract", "-m", "--format", "csv", "invoices", "../docs/data.csv"},
       "Error: the output file for '../docs/data.csv' would replace the input; use -o to write "
       "the results elsewhere.\n"},
      {"-o would empty an input",
       {"read", "-o", "../docs/invoice-02.txt", "../docs/invoice-01.txt", "../docs/invoice-02.txt"},
       "Error: the output file '../docs/invoice-02.txt' is also the input "
       "'../docs/invoice-02.txt'; choose another output file.\n"},
      {"-o would empty an input of redact",
       {"redact", "with-extractor", "-o", "../docs/./invoice-02.txt", "invoices",
        "../docs/invoice-02.txt"},
       "Error: the output file '../docs/./invoice-02.txt' is also the input "
       "'../docs/invoice-02.txt'; choose another output file.\n"},
      {"unknown format",
       {"read", "-f", "doc", "x"},
       "Error: enum value must be one of pdf,kldoc,txt, got 'doc'.\n"},
      {"no files", {"classify", "doctypes"}, "Error: required argument 'files' not provided.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = Pelko(c.args);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(GetCounters().requestsTotal, 0) << "nothing may reach the service";
  EXPECT_TRUE(fs::exists(Work() / "out.txt")) << "-o is created before patterns are expanded";
  EXPECT_EQ(ReadFile(Work() / "out.txt"), "");
  EXPECT_EQ(ReadFile(Docs() / "data.csv"), "a,b\n1,2\n");
  EXPECT_EQ(ReadFile(Docs() / "invoice-02.txt"), invoice02) << "an input named by -o is kept";
}

// --- Failures during the run ------------------------------------------------------------------

TEST_F(ProcessingE2e, FileThatVanishedStopsTheRunAndIsNamed) {
  // The pattern lists a link whose target is gone, so the file is missing only when opened.
  fs::create_symlink(Docs() / "nowhere.txt", Docs() / "zz-gone.txt");
  RunResult r = Pelko({"extract", "invoices", "../docs/*.txt"});
  EXPECT_EQ(r.exitStatus, 1);
  // The pattern also matches the real samples, and the exact comparison means they add nothing to
  // standard error. Standard output isn't checked, since some results may have been printed before
  // the failure.
  EXPECT_EQ(r.err,
            "Error: extraction failed: Error extracting file ../docs/zz-gone.txt: open "
            "../docs/zz-gone.txt: no such file or directory.\n");
}

TEST_F(ProcessingE2e, UnknownExtractorFailsTheFirstFileWithTheServiceError) {
  Preload(29);  // one free slot: files go one after another, in list order
  RunResult r = Pelko({"extract", "no-such-extractor", "../docs/invoice-01.txt",
                       "../docs/invoice-02.txt", "../docs/letter-01.txt"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_TRUE(
      StartsWith(r.err, "Error: extraction failed: Error extracting file ../docs/invoice-01.txt: "))
      << r.err;
  EXPECT_NE(r.err.find("no-such-extractor"), std::string::npos) << r.err;
  Counters counters = GetCounters();
  EXPECT_EQ(counters.Route("POST /documents/{id}/extract/{name}"), 1) << "the run stops there";
  // Files the source was already handing to the worker when the run was cancelled still run,
  // and their upload is never cut short: up to two more files are uploaded, then deleted unread.
  EXPECT_LE(counters.Route("POST /documents"), 3);
  // Holds however many files were under way when the run was cancelled, so the check doesn't
  // depend on timing.
  EXPECT_EQ(counters.Route("DELETE /documents/{id}"), counters.Route("POST /documents"));
}

TEST_F(ProcessingE2e, CombinedJsonStaysAnArrayWhenTheRunFails) {
  Preload(29);  // one free slot: the first three files succeed, the fourth fails
  ScriptedAnswer success;
  success.method = "POST";
  success.path = "/documents/*/extract/*";
  // Three answers of success followed by one failure for the same requests: the fourth extraction
  // is the one that fails. With a single free slot there is no second worker to take an answer out
  // of turn.
  success.times = 3;
  success.body = json::parse(R"({"field_results": [{"field_name": "Invoice Number",
      "rejected": false, "result": {"text": "INV-7"}}],
      "document": {"page_count": 1, "pages": [{"page_number": 1, "width": 8.5, "height": 11}]}})");
  // Copied so that method and path match the same requests as the successes; only the count,
  // status and body differ.
  ScriptedAnswer failure = success;
  failure.times = 1;
  failure.status = 404;  // not retried
  failure.body = json{{"message", "extraction engine unavailable"}};
  ASSERT_FALSE(control().Script(success));
  ASSERT_FALSE(control().Script(failure));
  // Six files leave two after the failing fourth, so a run that carried on would show in the
  // counters.
  MakeBatch(6);

  RunResult r = Pelko({"extract", "-f", "json", "-o", "out.json", "invoices", "batch/*.txt"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.err.find("extraction engine unavailable"), std::string::npos) << r.err;
  // Parsing the whole file proves that the closing bracket was written although the run stopped
  // early; the three results before the failure are kept.
  json written = json::parse(ReadFile(Work() / "out.json"), nullptr, false);
  ASSERT_FALSE(written.is_discarded()) << ReadFile(Work() / "out.json");
  EXPECT_EQ(written.size(), 3u);
  Counters counters = GetCounters();
  // Three successes and one failure. A retry of the failed request, or a fifth file, would raise
  // the count.
  EXPECT_EQ(counters.Route("POST /documents/{id}/extract/{name}"), 4);
  EXPECT_EQ(counters.Route("DELETE /documents/{id}"), counters.Route("POST /documents"));
}

TEST_F(ProcessingE2e, FullAccountUploadsNothing) {
  Preload(30);
  RunResult r = Pelko({"classify", "doctypes", "../docs/invoice-01.txt"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err, "Error: classification failed: all document slots are full.\n");
  // The run must find out that no slot is free without trying an upload first.
  EXPECT_EQ(GetCounters().Route("POST /documents"), 0);
}

TEST_F(ProcessingE2e, NeverHoldsMoreDocumentsThanThereWereFreeSlots) {
  Preload(12);
  // Far more files than the 18 free slots, so the run can only finish by deleting documents and
  // using their slots again.
  MakeBatch(100);
  RunResult r = Pelko({"extract", "-f", "json", "-o", "out.json", "invoices", "batch/*.txt"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(json::parse(ReadFile(Work() / "out.json")).size(), 100u);
  Counters counters = GetCounters();
  EXPECT_LE(counters.documentsHeldMax, 30) << "12 stored + at most 18 of the run";
  EXPECT_EQ(counters.Route("POST /documents"), 100);
  EXPECT_EQ(counters.Route("DELETE /documents/{id}"), 100);
  // One token serves the whole run, at least 200 requests from workers running side by side; a
  // token fetched per worker or per file would show here.
  EXPECT_EQ(counters.tokenRequests, 1);
}

TEST_F(ProcessingE2e, InterruptEndsTheRunQuietlyAndDeletesEverything) {
  ScriptedAnswer hang;
  hang.method = "POST";
  hang.path = "/documents/*/extract/*";
  // More than the 40 files could use up, so no extraction gets an ordinary answer and the run
  // can't end before the signal.
  hang.times = 1000;
  hang.action = ScriptedAnswer::Action::kHang;
  ASSERT_FALSE(control().Script(hang));
  MakeBatch(40);

  Words args = kCredentials;
  args.insert(args.end(), {"extract", "-o", "out.table", "invoices", "batch/*.txt"});
  // The captured output goes to root_, outside "work" and "docs", where it can't mix with the
  // program's own files.
  BackgroundRun run(kPelko, args, Work(), root_);
  ASSERT_TRUE(run.started());
  // Every worker is inside an extraction when the interrupt comes.
  auto busy = control().WaitForCounters(
      [](const Counters& c) { return c.Route("POST /documents/{id}/extract/{name}") >= 30; });
  ASSERT_TRUE(busy.ok()) << busy.error().Text();
  run.Signal(SIGINT);
  // Zero means the program caught the signal and left in its own time; had SIGINT simply ended it,
  // Wait() would return -1.
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(run.Err().find("Error:"), std::string::npos) << run.Err();
  // The one file already being handed to a worker may still start; no other does.
  EXPECT_LE(GetCounters().Route("POST /documents"), 31);
}

}  // namespace
}  // namespace pelko::e2e
