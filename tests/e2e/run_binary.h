#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelko::e2e {

// How to run one program for a test.
struct RunOptions {
  // The words after the program name.
  std::vector<std::string> args;
  // Set on top of the environment (inherited unless `inheritEnv` is false).
  std::map<std::string, std::string> env;
  // Removed from the inherited environment.
  std::vector<std::string> unsetEnv;
  bool inheritEnv = true;
  // Written to standard input, which is then closed; nothing: standard input is /dev/null.
  std::optional<std::string> stdinBytes;
  // Empty: the test's current directory.
  std::string workDir;
  // The program is killed after this long and the result says so.
  std::chrono::milliseconds timeout{60000};
  // Called with the program's process id as soon as it runs (on the calling thread), for tests
  // that signal it while RunBinary waits on another thread. The id stays the program's until
  // RunBinary returns.
  std::function<void(pid_t)> started;
};

// What the program did.
struct RunResult {
  // The exit status; -1 when a signal ended the program or it could not start.
  int exitStatus = -1;
  // The signal that ended it, 0 otherwise.
  int termSignal = 0;
  bool timedOut = false;
  std::string out;
  std::string err;
};

// Runs `path` to its end, capturing standard output and standard error through pipes (so the
// program never sees a terminal). The child starts with no blocked signals and default
// dispositions, whatever the test process has set. If the program cannot be started, `err`
// says why. Ignores SIGPIPE in the calling process, so that a program that exits without
// reading its input does not kill the test. Safe to call from several threads.
RunResult RunBinary(const std::string& path, const RunOptions& options = {});

// Ends the program with SIGKILL, as a crash or the OOM killer would: it gets no chance to tidy
// up. `pid` is one that RunOptions::started reported, and RunBinary has not returned yet.
void KillAtOnce(pid_t pid);

}  // namespace pelko::e2e
