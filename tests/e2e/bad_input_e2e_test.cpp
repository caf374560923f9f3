// The real pelko-e2e binary fed bad input from every side: broken configuration files, broken
// argument files, hostile or broken service answers and odd command lines. Each must end with a
// clear error and exit status 1 (or succeed where that is right), never hang or crash, keep its
// memory in proportion, and change no file it should not.

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "emulator_fixture.h"
#include "run_binary.h"
#include "test_files.h"

// Only for posting a 50 MB script, which the fixture's control client (10 s read limit) may not
// manage on a loaded machine.
#include <httplib.h>

namespace pelko::e2e {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;
using nlohmann::json;

const std::string kPelko = PELKO_E2E_BIN;
const Words kCredentials = {"-i", "test-id", "-s", "test-secret"};
const std::string kLoadError =
    "Error: There was an error loading your configuration file. Please run 'pelko login' to "
    "connect to your account. Error: ";

// Every entry under `root` by relative path: its type, mode and size, and the content of files
// up to 64 KiB (a hash of larger ones).
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (auto it =
           fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied);
       it != fs::recursive_directory_iterator(); ++it) {
    struct stat st;
    if (lstat(it->path().c_str(), &st) != 0) continue;
    std::ostringstream entry;
    entry << std::oct << st.st_mode << std::dec << " " << st.st_size;
    if (S_ISREG(st.st_mode)) {
      std::string content = ReadFile(it->path());
      if (content.size() <= 64 * 1024) {
        entry << " " << content;
      } else {
        entry << " #" << std::hash<std::string>()(content);
      }
    }
    tree[fs::relative(it->path(), root).string()] = entry.str();
  }
  return tree;
}

// `got` equals `want`, or starts with it when `want` ends in "...".
bool Matches(const std::string& got, const std::string& want) {
  if (want.size() >= 3 && want.compare(want.size() - 3, 3, "...") == 0) {
    return got.rfind(want.substr(0, want.size() - 3), 0) == 0;
  }
  return got == want;
}

// A clear refusal: exit status 1 on its own (no signal, no time-out), nothing on standard
// output, the expected error on standard error.
void ExpectRefused(const RunResult& r, const std::string& wantErr) {
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.termSignal, 0);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(Matches(r.err, wantErr)) << "stderr: " << r.err.substr(0, 2000);
}

// A text body of the emulator, sent exactly as given with `contentType`.
ScriptedAnswer Answer(const std::string& method, const std::string& path, int status,
                      const std::string& body, const std::string& contentType, int times = 1) {
  ScriptedAnswer a;
  a.method = method;
  a.path = path;
  a.status = status;
  a.body = body;
  a.contentType = contentType;
  a.times = times;
  return a;
}

std::string Nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

class BadInput : public EmulatorTest {
 protected:
  void SetUp() override {
    EmulatorTest::SetUp();
    if (HasFatalFailure()) return;
    fs::create_directory(Work());
  }

  fs::path Home() const { return home(); }
  fs::path Work() const { return Home() / "work"; }
  fs::path ConfigFile() const { return Home() / ".pelko" / "config.yaml"; }

  // pelko-e2e run in the work directory, with HOME the test's home.
  RunResult Pelko(const Words& args) {
    RunOptions options;
    options.args = args;
    options.workDir = Work().string();
    options.timeout = std::chrono::seconds(60);
    return RunBinary(kPelko, options);
  }

  long ServiceRequests() {
    auto counters = control().GetCounters();
    EXPECT_TRUE(counters.ok()) << counters.error().Text();
    return counters.ok() ? counters->requestsTotal : -1;
  }
};

TEST_F(BadInput, ConfigurationFilesThatCannotServe) {
  std::string bomb = "a: &a [\"x\",\"x\",\"x\",\"x\",\"x\",\"x\",\"x\",\"x\",\"x\"]\n";
  for (char level = 'b', prev = 'a'; level <= 'i'; prev = level++) {
    bomb += std::string(1, level) + ": &" + level + " [";
    for (int i = 0; i < 9; ++i) bomb += std::string(i ? ",*" : "*") + prev;
    bomb += "]\n";
  }
  bomb += "credentials: *i\n";

  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make;
    std::string wantErr;
  };
  const std::string file = ConfigFile().string();
  const Case cases[] = {
      {"binary garbage",
       [](const fs::path& f) { WriteFile(f, std::string("\x00\x01\xff\xfe{[\x00: \x7f\n", 11)); },
       kLoadError + "yaml: ..."},
      {"a directory in its place", [](const fs::path& f) { fs::create_directories(f); },
       kLoadError + "read " + file + ": is a directory.\n"},
      {"10 MB of nested sequences",
       [](const fs::path& f) { WriteFile(f, std::string(10 << 20, '[')); },
       kLoadError + "read " + file + ": larger than 1048576 bytes.\n"},
      {"alias bomb", [&](const fs::path& f) { WriteFile(f, bomb); },
       kLoadError + "yaml: a credentials entry is not a map.\n"},
      {"right keys, wrong types",
       [](const fs::path& f) {
         WriteFile(f, "credentials:\n- key: default\n  clientId: {a: 1}\n  clientSecret: [1, 2]\n");
       },
       kLoadError + "yaml: yaml-cpp: error at line 3, column 13: bad conversion.\n"},
      {"credentials a map, not a list",
       [](const fs::path& f) { WriteFile(f, "credentials:\n  clientId: x\n  clientSecret: y\n"); },
       kLoadError + "yaml: credentials is not a list.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(ConfigFile().parent_path());
    c.make(ConfigFile());
    // Owner-only, as login writes it: a file others can read adds a warning.
    if (fs::is_regular_file(ConfigFile())) {
      ASSERT_EQ(chmod(ConfigFile().c_str(), 0600), 0);
    }
    const auto before = Snapshot(Home());
    ExpectRefused(Pelko({"list", "extractors"}), c.wantErr);
    EXPECT_EQ(Snapshot(Home()), before);
  }
  EXPECT_EQ(ServiceRequests(), 0) << "nothing is sent without credentials";
}

TEST_F(BadInput, UnreadableConfigurationAndArgumentFiles) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads files whatever their mode";
  WriteFile(ConfigFile(), "credentials: []\n");
  const fs::path args = Work() / "args";
  WriteFile(args, "--version\n");
  for (const fs::path& f : {ConfigFile(), args}) ASSERT_EQ(chmod(f.c_str(), 0), 0);
  const auto before = Snapshot(Home());

  ExpectRefused(Pelko({"list", "extractors"}),
                kLoadError + "open " + ConfigFile().string() + ": permission denied.\n");
  ExpectRefused(Pelko({"@" + args.string()}), "Error: failed to open arguments file \"" +
                                                  args.string() + "\": permission denied.\n");
  EXPECT_EQ(Snapshot(Home()), before);
  EXPECT_EQ(ServiceRequests(), 0);
}

TEST_F(BadInput, ArgumentFiles) {
  struct Case {
    std::string name;
    std::string content;  // written to the file "args" in the work directory, unless a directory
    bool directory;
    Words args;  // "@ARGS" stands for "@" and the file's path
    std::string wantErr;
  };
  const std::string path = (Work() / "args").string();
  const Case cases[] = {
      {"missing",
       "",
       false,
       {"list", "@" + path + ".missing"},
       "Error: failed to open arguments file \"" + path +
           ".missing\": no such file or directory.\n"},
      {"a directory",
       "",
       true,
       {"list", "@ARGS"},
       "Error: failed to read arguments from \"" + path + "\": is a directory.\n"},
      {"binary garbage with NUL bytes",
       std::string("\x00\x01\xff\nlist\n", 9),
       false,
       {"@ARGS"},
       "Error: expected command but got \"\\x00\\x01\\xff\".\n"},
      // Two million words, the second of which ends the parse.
      {"10 MB",
       [] {
         std::string words;
         for (int i = 0; i < 2 << 20; ++i) words += "list\n";
         return words;
       }(),
       false,
       {"@ARGS"},
       "Error: expected command but got \"list\".\n"},
      // Words read from a file are not expanded again, so a file naming itself cannot recurse.
      {"names itself",
       "@" + path + "\n",
       false,
       {"@ARGS"},
       "Error: expected command but got \"@" + path + "\".\n"},
      {"unterminated quote",
       "list\n\"extractors\n",
       false,
       {"@ARGS"},
       "Error: expected command but got \"\\\"extractors\".\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(path);
    if (c.directory) {
      fs::create_directory(path);
    } else if (!c.content.empty()) {
      WriteFile(path, c.content);
    }
    Words args = c.args;
    for (auto& a : args) {
      if (a == "@ARGS") a = "@" + path;
    }
    const auto before = Snapshot(Home());
    ExpectRefused(Pelko(args), c.wantErr);
    EXPECT_EQ(Snapshot(Home()), before);
  }
  EXPECT_EQ(ServiceRequests(), 0);
}

TEST_F(BadInput, ServiceAnswers) {
  const std::string html = "<html><body><h1>Something went wrong</h1></body></html>";
  const std::string tooDeep = "Error: json: nested deeper than 1000 levels.\n";
  struct Case {
    std::string name;
    std::vector<ScriptedAnswer> scripts;
    Words args;
    bool logHttp;
    int wantStatus;
    std::string wantOut;
    std::string wantErr;
    std::string countedRoute;  // a route and how often it must have been requested
    long wantCount;
  };
  const Case cases[] = {
      {"truncated list",
       {Answer("GET", "/extractors", 200, R"({"extractors": [{"name": "a"}, {"na)",
               "application/json")},
       {"list", "extractors"},
       false,
       1,
       "",
       "Error: unexpected EOF.\n",
       "GET /extractors",
       1},
      {"HTML labelled as HTML",
       {Answer("GET", "/extractors", 200, html, "text/html")},
       {"list", "extractors"},
       false,
       1,
       "",
       "Error: parse error at line 1, column 1: syntax error while parsing value - invalid "
       "literal; last read: '<'.\n",
       "GET /extractors",
       1},
      // The content type does not decide: a JSON list labelled as HTML is still a list.
      {"JSON labelled as HTML",
       {Answer("GET", "/extractors", 200, R"({"extractors": [{"name": "ok"}]})", "text/html")},
       {"list", "extractors"},
       false,
       0,
       "ok\n",
       "",
       "GET /extractors",
       1},
      {"HTML error page with 500, after every retry",
       {Answer("GET", "/classifiers", 500, html, "text/html", 4)},
       {"list", "classifiers"},
       false,
       1,
       "",
       "Error: Unexpected HTTP response 500.\n",
       "GET /classifiers",
       4},
      {"HTML error page with 400",
       {Answer("GET", "/classifiers", 400, html, "text/html")},
       {"list", "classifiers"},
       false,
       1,
       "",
       "Error: Received unexpected response with HTTP code 400.\n",
       "GET /classifiers",
       1},
      {"empty body with 200",
       {Answer("GET", "/documents", 200, "", "application/json")},
       {"list", "documents"},
       false,
       1,
       "",
       "Error: EOF.\n",
       "GET /documents",
       1},
      {"100,000 nested arrays for a list",
       {Answer("GET", "/extractors", 200, Nested(100000), "application/json")},
       {"list", "extractors"},
       false,
       1,
       "",
       tooDeep,
       "GET /extractors",
       1},
      {"100,000 nested arrays in a document list",
       {Answer("GET", "/documents", 200, R"({"documents": )" + Nested(100000) + "}",
               "application/json")},
       {"list", "documents"},
       false,
       1,
       "",
       tooDeep,
       "GET /documents",
       1},
      {"100,000 nested arrays for a list, logged",
       {Answer("GET", "/extractors", 200, Nested(100000), "application/json")},
       {"list", "extractors"},
       true,
       1,
       "",
       tooDeep,
       "GET /extractors",
       1},
      {"100,000 nested arrays in an extraction's tabular results",
       {Answer(
           "POST", "/documents/*/extract/*", 200,
           R"({"field_results": [{"field_name": "x", "tabular_results": )" + Nested(100000) + "}]}",
           "application/json")},
       {"extract", "-f", "json", "invoices", "invoice.txt"},
       false,
       1,
       "",
       "Error: extraction failed: Error extracting file invoice.txt: json: nested deeper than "
       "1000 levels.\n",
       "DELETE /documents/{id}",
       1},
  };
  WriteFile(Work() / "invoice.txt", "Invoice Number: 12\n");
  const fs::path log = Home() / "traffic.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(control().Reset());
    for (const auto& s : c.scripts) ASSERT_FALSE(control().Script(s));
    Words args = kCredentials;
    if (c.logHttp) args.insert(args.end(), {"--log-http", log.string()});
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto before = Snapshot(Home());

    RunResult r = Pelko(args);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitStatus, c.wantStatus);
    EXPECT_EQ(r.out, c.wantOut);
    EXPECT_EQ(r.err, c.wantErr);
    auto counters = control().GetCounters();
    ASSERT_TRUE(counters.ok()) << counters.error().Text();
    EXPECT_EQ(counters->Route(c.countedRoute), c.wantCount) << c.countedRoute;
    EXPECT_EQ(counters->documentsHeld, 0) << "a temporary document was left behind";
    if (c.logHttp) {
      // The answer is logged, but not re-indented into gigabytes.
      const std::string text = ReadFile(log);
      EXPECT_NE(text.find("<binary response body>"), std::string::npos);
      EXPECT_LT(text.size(), 64u * 1024);
      fs::remove(log);
    }
    EXPECT_EQ(Snapshot(Home()), before);
  }
}

TEST_F(BadInput, FiftyMegabyteListAnswerFailsInProportion) {
  // A list that never ends: 50 MB of entries without the closing brackets.
  std::string body = R"({"extractors": [)";
  const std::string entry = R"({"name": "abcdefghijklmnopqrstuvwxyz"},)";
  body.reserve(50 << 20);
  while (body.size() + entry.size() < (50u << 20)) body += entry;
  json script = {{"method", "GET"},
                 {"path", "/extractors"},
                 {"status", 200},
                 {"body", std::move(body)},
                 {"content_type", "application/json"}};
  httplib::Client post("127.0.0.1", E2ePort());
  post.set_read_timeout(std::chrono::seconds(120));
  post.set_write_timeout(std::chrono::seconds(120));
  auto posted = post.Post("/_control/scripts", script.dump(), "application/json");
  ASSERT_TRUE(posted && posted->status == 200) << "scripting the 50 MB answer failed";
  script = nullptr;

  const auto before = Snapshot(Home());
  RunResult r = Pelko(Words{"-i", "test-id", "-s", "test-secret", "list", "extractors"});
  // On a loaded machine pelko-e2e's 3 s exchange limit may end the transfer first; either way
  // the run must end cleanly and at once.
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.termSignal, 0);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err == "Error: unexpected EOF.\n" ||
              (r.err.rfind("Error: Get \"http://127.0.0.1:", 0) == 0 &&
               r.err.find("timed out") != std::string::npos))
      << r.err;
  EXPECT_EQ(Snapshot(Home()), before);

  // The largest child this test process has waited for is pelko (the emulator still runs).
  struct rusage usage;
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  const long peakMb = usage.ru_maxrss / 1024;
  RecordProperty("peak_rss_mb", static_cast<int>(peakMb));
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' shadow memory counts in the RSS: up to about 4 times under ThreadSanitizer.
  constexpr long kLimitMb = 4096;
#else
  constexpr long kLimitMb = 1024;
#endif
  EXPECT_LT(peakMb, kLimitMb) << "a 50 MB answer must not take more than " << kLimitMb << " MB";
}

TEST_F(BadInput, OddCommandLines) {
  const std::string big(100 * 1024, 'n');  // execve takes at most 128 KiB per word
  const std::string huge(1 << 20, 'n');    // so 1 MiB words come from an argument file
  WriteFile(Work() / "huge-name", "delete\nextractor\n" + huge + "\n");
  WriteFile(Work() / "huge-id", "-i\n" + huge + "\n-s\nx\nlist\nextractors\n");
  const std::string oddName = "bad\xff\xfe name.txt";
  const std::string newlineName = "two\nlines.txt";
  WriteFile(Work() / oddName, "hello\n");
  WriteFile(Work() / newlineName, "hello\n");

  struct Case {
    std::string name;
    Words args;  // after the credentials flags
    std::string wantErr;
  };
  const Case cases[] = {
      {"100 KiB extractor name",
       {"delete", "extractor", big},
       "Deleting extractor '" + big + "'... [FAILED]\nError: there is no extractor named '" + big +
           "'.\n"},
      {"1 MiB extractor name from a file",
       {"@huge-name"},
       "Deleting extractor '" + huge + "'... [FAILED]\nError: there is no extractor named '" +
           huge + "'.\n"},
      // Flags may not be repeated, so this file brings the only credentials flags.
      {"1 MiB client id from a file",
       {"@huge-id"},
       "Error: An error occurred when requesting an authentication token: Invalid client "
       "credentials.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Words args = c.args[0] == "@huge-id" ? Words{} : kCredentials;
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto before = Snapshot(Home());
    RunResult r = Pelko(args);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err == c.wantErr) << r.err.substr(0, 200);
    EXPECT_EQ(Snapshot(Home()), before);
  }
  auto state = control().State();
  ASSERT_TRUE(state.ok());
  EXPECT_EQ((*state)["extractors"].size(), 1u) << "invoices is still there";

  // File names that are not UTF-8 or hold a line break are ordinary names: stored, read and
  // written under exactly that name.
  Words args = kCredentials;
  args.insert(args.end(), {"create", "document", oddName, newlineName});
  RunResult created = Pelko(args);
  EXPECT_EQ(created.exitStatus, 0) << created.err;
  EXPECT_EQ(created.termSignal, 0);
  EXPECT_NE(created.out.find("bad\xff\xfe name.txt"), std::string::npos) << created.out;
  EXPECT_NE(created.out.find("two"), std::string::npos) << created.out;
  EXPECT_NE(created.out.find("lines.txt"), std::string::npos) << created.out;
  auto counters = control().GetCounters();
  ASSERT_TRUE(counters.ok());
  EXPECT_EQ(counters->documentsHeld, 2);

  const std::string outName = "out\n\xff.txt";
  args = kCredentials;
  args.insert(args.end(), {"read", newlineName, "-o", outName});
  RunResult read = Pelko(args);
  EXPECT_EQ(read.exitStatus, 0) << read.err;
  EXPECT_EQ(read.out, "");
  EXPECT_EQ(ReadFile(Work() / outName), "\xEF\xBB\xBFhello\n")
      << "the text with its byte order mark";
}

}  // namespace
}  // namespace pelko::e2e
