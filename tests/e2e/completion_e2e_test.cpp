// Tab completion of the real pelko in real shells: the scripts that pelko generates for bash, zsh
// and fish are loaded the way each shell loads them and asked to complete the same command lines,
// with pelko on the PATH. No emulator: completion never talks to the service.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "run_binary.h"
#include "test_files.h"
#include "testing/temp_dir.h"

namespace pelko::e2e {
namespace {

namespace fs = std::filesystem;
using Candidates = std::set<std::string>;

const std::string kPelko = PELKO_BIN;

// Lines of `text` as a set, each cut at a tab (fish adds descriptions there) and without a
// trailing "/" (shells mark directories differently).
Candidates LinesOf(const std::string& text) {
  Candidates out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    line = line.substr(0, line.find('\t'));
    if (!line.empty() && line.back() == '/') line.pop_back();
    if (!line.empty()) out.insert(line);
  }
  return out;
}

// A scratch directory holding bin/pelko (the binary under test, so the scripts find it by name),
// the generated scripts, and a directory "samples" for file completion; the shells run in it.
class Completion : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path();
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "zsh");
    fs::create_directories(dir_ / "samples");
    fs::create_symlink(kPelko, dir_ / "bin" / "pelko");
    for (const auto& [flag, file] : {std::pair{"--completion-script-bash", "pelko.bash"},
                                     std::pair{"--completion-script-fish", "pelko.fish"},
                                     std::pair{"--completion-script-zsh", "zsh/_pelko"}}) {
      RunOptions options;
      options.args = {flag};
      RunResult r = RunBinary(kPelko, options);
      ASSERT_EQ(r.exitStatus, 0) << r.err;
      WriteFile(dir_ / file, r.out);
    }
  }
  RunOptions InShell(std::vector<std::string> args) const {
    RunOptions options;
    options.args = std::move(args);
    options.workDir = dir_.string();
    options.env["PATH"] = (dir_ / "bin").string() + ":" + std::getenv("PATH");
    options.env["HOME"] = dir_.string();
    return options;
  }

  // Bash as on Tab: the registered function called with COMP_WORDS and COMP_CWORD set.
  Candidates Bash(const std::string& line) {
    RunOptions options = InShell({"--norc", "--noprofile", "-c", R"(
      source pelko.bash
      fn=$(complete -p pelko) && fn=${fn##*-F } && fn=${fn%% *} || exit 2
      read -ra COMP_WORDS <<< "$LINE"
      [[ $LINE == *' ' ]] && COMP_WORDS+=('')
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      COMP_LINE=$LINE
      COMP_POINT=${#LINE}
      "$fn" pelko "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
      printf '%s\n' "${COMPREPLY[@]}")"});
    options.env["LINE"] = line;
    RunResult r = RunBinary("/bin/bash", options);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    return LinesOf(r.out);
  }

  // fish's own completion query, with the script sourced as vendor_completions.d would load it.
  Candidates Fish(const std::string& line) {
    RunOptions options =
        InShell({"--no-config", "-c", "source pelko.fish; complete --do-complete=$LINE"});
    options.env["LINE"] = line;
    RunResult r = RunBinary("/usr/bin/fish", options);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return LinesOf(r.out);
  }

  TempDir temp_{"pelko-completion-e2e-"};
  fs::path dir_;
};

// An interactive zsh on a pseudo-terminal with compinit, the script autoloaded from fpath as
// _pelko, and compadd wrapped to append every match it is given to a file. Each line is typed
// with a Tab; the matches are what the completion system was offered for it.
class ZshSession {
 public:
  explicit ZshSession(const fs::path& dir) : capture_(dir / "zsh-matches") {
    std::string path = (dir / "bin").string() + ":" + std::getenv("PATH");
    pid_ = forkpty(&primary_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      setenv("PATH", path.c_str(), 1);
      setenv("HOME", dir.c_str(), 1);
      setenv("TERM", "xterm", 1);
      execl("/usr/bin/zsh", "zsh", "-f", "-i", nullptr);
      _exit(127);
    }
    // compadd with -O, -A or -D only collects; anything else would add matches.
    Type("fpath=(" + (dir / "zsh").string() + " $fpath); autoload -Uz compinit; compinit -u -D\n" +
         "compadd() { (( ${@[(I)-[OAD]]} )) || { local -a m; builtin compadd -O m \"$@\"; " +
         "print -rl -- $m >> " + capture_.string() + " }; builtin compadd \"$@\" }\n");
    // Until zsh reads the terminal itself, the terminal edits lines: a ^U typed now would
    // erase the line typed before it.
    ready_ = Mark().has_value();
  }
  ~ZshSession() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (primary_ >= 0) close(primary_);
  }
  // Whether zsh started and finished compinit.
  bool ready() const { return pid_ > 0 && ready_; }

  // Types `line` and a Tab, then clears the line and writes a marker after the matches; returns
  // the matches once the marker is there. compinit takes seconds on a busy machine, and keys typed
  // meanwhile wait in the terminal.
  Candidates Complete(const std::string& line) {
    if (!AwaitLineEditor()) return {"(zsh never read the terminal itself)"};
    Type(line + "\t\x15");
    std::optional<std::string> matches = Mark();
    if (!matches) return {"(no answer from zsh)"};
    return LinesOf(*matches);
  }

 private:
  // Has zsh write the next marker after what the capture holds and waits for it; returns what
  // was captured since the previous marker, or nothing on a time-out.
  std::optional<std::string> Mark() {
    const std::string marker = "--done-" + std::to_string(++count_) + "--";
    Type("print -r -- " + marker + " >> " + capture_.string() + "\n");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      std::string text = ReadFile(capture_);
      size_t end = text.find(marker);
      if (end != std::string::npos) {
        std::string since = text.substr(consumed_, end - consumed_);
        consumed_ = end + marker.size() + 1;
        return since;
      }
      Drain();
    }
    return std::nullopt;
  }

  // Waits until zsh's line editor has the terminal (canonical mode off). Keys typed before that
  // meet the terminal's own line editing, where the ^U after a Tab erases the whole line.
  bool AwaitLineEditor() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      termios mode{};
      if (tcgetattr(primary_, &mode) != 0) return false;
      if ((mode.c_lflag & ICANON) == 0) return true;
      Drain();
    }
    return false;
  }

  void Type(const std::string& keys) {
    if (write(primary_, keys.data(), keys.size()) < 0) ADD_FAILURE() << "write to zsh failed";
  }
  // Reads what zsh shows, so it never blocks on a full terminal.
  void Drain() {
    pollfd p{primary_, POLLIN, 0};
    char buf[4096];
    if (poll(&p, 1, 50) > 0 && read(primary_, buf, sizeof buf) <= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  fs::path capture_;
  pid_t pid_ = -1;
  int primary_ = -1;
  int count_ = 0;
  size_t consumed_ = 0;
  bool ready_ = false;
};

struct Case {
  const char* name;
  std::string line;
  Candidates want;
};

const Case kCases[] = {
    {"a command", "pelko ex", {"extract"}},
    {"several commands", "pelko re", {"read", "redact"}},
    {"the doctor command", "pelko doc", {"doctor"}},
    {"a sub-command", "pelko create read-", {"read-profile"}},
    {"sub-commands after a global flag and its value",
     "pelko -i x delete ",
     {"extractor", "classifier", "document", "read-profile"}},
    {"a flag", "pelko extract --fo", {"--format"}},
    {"login's own flag", "pelko login --client-secret-", {"--client-secret-stdin"}},
    {"enum values", "pelko extract --format js", {"json", "jsonl"}},
    {"enum values of the short flag", "pelko classify -f ", {"table", "csv", "json", "jsonl"}},
    {"the list formats", "pelko list documents -f ", {"table", "json", "jsonl", "csv"}},
    {"commands after help, not files",
     "pelko help ",
     {"help", "list", "upload", "delete", "create", "login", "read", "extract", "classify",
      "redact", "doctor", "cleanup"}},
    {"a command prefix after help", "pelko help re", {"read", "redact"}},
    {"sub-commands after help and a group",
     "pelko help list ",
     {"modules", "classifiers", "extractors", "documents", "read-profiles"}},
};

TEST_F(Completion, BashCompletesCommandsFlagsAndValues) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Bash(c.line), c.want);
  }
  // Nothing from pelko: the registration's "-o default" lets readline complete file names.
  EXPECT_EQ(Bash("pelko read sam"), Candidates{});
  RunResult registered =
      RunBinary("/bin/bash", InShell({"--norc", "-c", "source pelko.bash; complete -p pelko"}));
  EXPECT_NE(registered.out.find("-o default"), std::string::npos) << registered.out;
}

TEST_F(Completion, FishCompletesCommandsFlagsValuesAndFiles) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Fish(c.line), c.want);
  }
  EXPECT_EQ(Fish("pelko read sam"), Candidates{"samples"});
}

TEST_F(Completion, ZshCompletesCommandsFlagsValuesAndFiles) {
  ZshSession zsh(dir_);
  ASSERT_TRUE(zsh.ready());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(zsh.Complete(c.line), c.want);
  }
  EXPECT_EQ(zsh.Complete("pelko read sam"), Candidates{"samples"});
}

}  // namespace
}  // namespace pelko::e2e
