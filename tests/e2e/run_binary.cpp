/*
 * Starts a program with posix_spawn, feeds it optional input and collects its two output streams
 * until both reach end of file or the deadline passes, then reaps it. The environment and argument
 * lists are built first, as strings whose pointers go to the spawn call. After the spawn, one poll
 * loop serves all the pipes together, so neither side stalls on a full pipe while the other waits.
 * Failures before the program runs come back as text in the result.
 */
#include "run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

extern char** environ;

namespace pelko::e2e {

namespace {

// Both ends of a pipe, closed when still open at scope exit.
struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() {
    // Close-on-exec leaves the child only its dup2 copies, which lose the flag. It also keeps a
    // program spawned from another thread from holding these ends open and delaying end of file.
    if (::pipe2(fds, O_CLOEXEC) != 0) fds[0] = fds[1] = -1;
  }
  ~Pipe() {
    Close(0);
    Close(1);
  }
  void Close(int end) {
    if (fds[end] >= 0) ::close(fds[end]);
    fds[end] = -1;
  }
};

// Removals come before additions, so a name in both `unsetEnv` and `env` ends up set. Entries
// split at the first '=': "A=b=c" gives A the value "b=c".
std::vector<std::string> Environment(const RunOptions& options) {
  std::map<std::string, std::string> vars;
  if (options.inheritEnv) {
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry = *e;
      size_t eq = entry.find('=');
      if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
  }
  for (const auto& name : options.unsetEnv) vars.erase(name);
  for (const auto& [name, value] : options.env) vars[name] = value;
  std::vector<std::string> out;
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

// The pointers borrow from `strings`, which must stay alive and unchanged until the spawn call has
// returned.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

RunResult RunBinary(const std::string& path, const RunOptions& options) {
  static std::once_flag ignorePipe;
  std::call_once(ignorePipe, [] { ::signal(SIGPIPE, SIG_IGN); });

  RunResult result;
  Pipe in, out, err;
  if (in.fds[0] < 0 || out.fds[0] < 0 || err.fds[0] < 0) {
    result.err = std::string("pipe: ") + std::strerror(errno);
    return result;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.stdinBytes) {
    posix_spawn_file_actions_adddup2(&actions, in.fds[0], STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out.fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.fds[1], STDERR_FILENO);
  if (!options.workDir.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.workDir.c_str());
  }

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // An ignored signal stays ignored across exec, so without this reset the child would inherit the
  // SIGPIPE setting made above.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argStrings{path};
  argStrings.insert(argStrings.end(), options.args.begin(), options.args.end());
  std::vector<std::string> envStrings = Environment(options);
  auto argv = Pointers(argStrings);
  auto envp = Pointers(envStrings);

  pid_t pid = -1;
  int spawnErr = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (spawnErr != 0) {
    result.err = "spawn " + path + ": " + std::strerror(spawnErr);
    return result;
  }
  if (options.started) options.started(pid);
  // The parent must drop the child's ends: while it held a write end of `out` or `err`, reads
  // there would never see end of file.
  in.Close(0);
  out.Close(1);
  err.Close(1);
  if (!options.stdinBytes) in.Close(1);

  std::string_view pending = options.stdinBytes ? std::string_view(*options.stdinBytes) : "";
  if (in.fds[1] >= 0 && pending.empty()) in.Close(1);
  // A blocking write larger than the free pipe space could wait on a child that is itself waiting
  // for its output to be read.
  if (in.fds[1] >= 0) ::fcntl(in.fds[1], F_SETFL, O_NONBLOCK);

  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  char buf[65536];
  while (out.fds[0] >= 0 || err.fds[0] >= 0) {
    pollfd fds[3];
    int n = 0;
    for (int fd : {out.fds[0], err.fds[0]}) {
      if (fd >= 0) fds[n++] = {fd, POLLIN, 0};
    }
    if (in.fds[1] >= 0) fds[n++] = {in.fds[1], POLLOUT, 0};
    // The cast truncates, so 0.4 ms left becomes 0 and counts as timed out.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    if (::poll(fds, static_cast<nfds_t>(n), static_cast<int>(left.count())) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in.fds[1]) {
        ssize_t k = ::write(in.fds[1], pending.data(), pending.size());
        if (k > 0) pending.remove_prefix(static_cast<size_t>(k));
        // Writes may be partial: if 65536 of 100000 bytes go out, 34464 stay pending for the next
        // round. Another error, such as EPIPE from a child that closed its input, drops the rest.
        if ((k < 0 && errno != EAGAIN && errno != EINTR) || pending.empty()) in.Close(1);
        continue;
      }
      ssize_t k = ::read(fds[i].fd, buf, sizeof buf);
      if (k > 0) {
        (fds[i].fd == out.fds[0] ? result.out : result.err).append(buf, static_cast<size_t>(k));
      } else if (k == 0 || (errno != EINTR && errno != EAGAIN)) {
        (fds[i].fd == out.fds[0] ? out : err).Close(0);
      }
    }
  }
  in.Close(1);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.termSignal = WTERMSIG(status);
  }
  return result;
}

void KillAtOnce(pid_t pid) { ::kill(pid, SIGKILL); }

}  // namespace pelko::e2e
