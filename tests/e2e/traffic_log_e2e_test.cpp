// The --log-http file of the real pelko-e2e binary after runs that fail, so that the process ends
// through the error exit: the file holds every exchange the service saw, in order, and the last
// one whole, also when its answer never came.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "emulator_fixture.h"
#include "run_binary.h"
#include "test_files.h"

namespace pelko::e2e {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

const std::string kPelko = PELKO_E2E_BIN;

// One entry of the log: a request ("[0001 -->] ") or a response ("[0001 <--] ") and its text up
// to the next entry.
struct Entry {
  bool request = false;
  int number = 0;
  std::string text;
};

// The log cut at each line that begins with an entry's mark.
std::vector<Entry> Entries(const std::string& log) {
  static const std::regex mark(R"(\[(\d{4,}) (-->|<--)\] )");
  std::vector<Entry> entries;
  for (size_t at = 0; at < log.size();) {
    const size_t newline = log.find('\n', at);
    const size_t end = newline == std::string::npos ? log.size() : newline + 1;
    const std::string line = log.substr(at, end - at);
    std::smatch m;
    if (std::regex_search(line, m, mark, std::regex_constants::match_continuous)) {
      entries.push_back({m[2] == "-->", std::stoi(m[1]), ""});
    }
    if (!entries.empty()) entries.back().text += line;
    at = end;
  }
  return entries;
}

std::string Mark(const char* arrow, size_t number) {
  char mark[32];
  std::snprintf(mark, sizeof mark, "[%04zu %s] ", number, arrow);
  return mark;
}

class TrafficLog : public EmulatorTest {};

TEST_F(TrafficLog, FailedRunEndsWithItsLastExchangeWhole) {
  ScriptedAnswer inUse;
  inUse.method = "DELETE";
  inUse.path = "/extractors/invoices";
  inUse.status = 409;
  inUse.body = nlohmann::json{{"message", "extractor in use"}};
  ScriptedAnswer busy;
  busy.method = "GET";
  busy.path = "/classifiers";
  busy.times = 4;  // the first attempt and its three retries
  busy.status = 503;
  busy.body = nlohmann::json{{"message", "busy"}};
  const struct Case {
    const char* name;
    std::vector<ScriptedAnswer> scripts;
    Words args;
    std::string wantErr;       // standard error, whole
    std::string wantLastBody;  // a line of the last answer's body
  } cases[] = {
      {"the service refuses the last request",
       {inUse},
       {"delete", "extractor", "invoices"},
       "Deleting extractor 'invoices'... [FAILED]\nError: extractor in use.\n",
       "  \"message\": \"extractor in use\"\n"},
      {"a processing run fails",
       {},
       {"extract", "nothing", "a.txt"},
       "Error: extraction failed: Error extracting file a.txt: extractor 'nothing' not found.\n",
       // The temporary document goes last.
       "<binary response body>\n"},
      {"the last retry is refused too",
       {busy},
       {"list", "classifiers"},
       "Error: Unexpected HTTP response 503.\n",
       "  \"message\": \"busy\"\n"},
  };
  WriteFile(fs::path(home()) / "a.txt", "Invoice Number: INV-1\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(control().Reset());
    for (const ScriptedAnswer& s : c.scripts) ASSERT_FALSE(control().Script(s));
    const fs::path log = fs::path(home()) / "traffic.log";
    RunOptions options;
    options.args = {"-i", "test-id", "-s", "test-secret", "--log-http", log.string()};
    options.args.insert(options.args.end(), c.args.begin(), c.args.end());
    options.workDir = home();
    RunResult r = RunBinary(kPelko, options);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, c.wantErr);

    auto seen = control().RequestLog();
    ASSERT_TRUE(seen.ok()) << seen.error().Text();
    ASSERT_FALSE(seen->empty());
    const std::string text = ReadFile(log);
    const std::vector<Entry> entries = Entries(text);
    // Each request the service saw has its entry, in order, and so has each answer sent.
    std::vector<Entry> requests;
    for (const Entry& e : entries) {
      if (e.request) requests.push_back(e);
    }
    ASSERT_EQ(requests.size(), seen->size()) << text;
    for (size_t i = 0; i < seen->size(); ++i) {
      const LoggedRequest& req = (*seen)[i];
      EXPECT_EQ(requests[i].number, static_cast<int>(i + 1));
      EXPECT_EQ(requests[i].text.rfind(Mark("-->", i + 1) + req.method + " " + req.path, 0), 0u)
          << requests[i].text;
      const bool answered = req.status != 0 && !req.dropped;
      const std::string answer = Mark("<--", i + 1) + "HTTP/1.1 " + std::to_string(req.status);
      EXPECT_EQ(text.find(answer) != std::string::npos, answered) << answer << "\n" << text;
    }
    // The last exchange is the last entry and it is whole: the answer's head, its body and the
    // closing empty line.
    const Entry& end = entries.back();
    EXPECT_FALSE(end.request) << end.text;
    EXPECT_EQ(end.number, static_cast<int>(seen->size()));
    EXPECT_EQ(
        end.text.rfind(
            Mark("<--", seen->size()) + "HTTP/1.1 " + std::to_string(seen->back().status) + " ", 0),
        0u)
        << end.text;
    EXPECT_NE(end.text.find(c.wantLastBody), std::string::npos) << end.text;
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n") << end.text;
    fs::remove(log);
  }
}

}  // namespace
}  // namespace pelko::e2e
