#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/run_program.h"

extern char** environ;

namespace connector::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Closes the descriptor when the scope ends.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int value) : fd(value) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// The tool's environment with the request's variables added or replaced.
std::vector<std::string> child_environment(const RunRequest& request) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    bool replaced = false;
    for (const auto& [name, value] : request.extra_env) {
      if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=') {
        replaced = true;
        break;
      }
    }
    if (!replaced) entries.emplace_back(text);
  }
  for (const auto& [name, value] : request.extra_env) entries.push_back(name + "=" + value);
  return entries;
}

// Keeps what fits into the limit and notes that more arrived.
void keep_output(RunResult& result, const char* data, std::size_t size, std::size_t limit) {
  const std::size_t room = limit - std::min(limit, result.output.size());
  result.output.append(data, std::min(room, size));
  if (size > room) result.output_too_long = true;
}

// Reads what the pipe holds now. Returns false once the pipe has reached its end or failed.
bool drain(int fd, RunResult& result, std::size_t limit) {
  char buffer[4096];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      keep_output(result, buffer, static_cast<std::size_t>(got), limit);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

// When taking in the child's output stops: at the deadline only, or also when the pipe ends.
enum class DrainStop { AT_DEADLINE, AT_END_OR_DEADLINE };

// Takes in what the child writes until `deadline`, or until the pipe ends for AT_END_OR_DEADLINE.
void drain_until(Fd& pipe, Clock::time_point deadline, DrainStop stop, RunResult& result,
                 std::size_t limit) {
  while (!(stop == DrainStop::AT_END_OR_DEADLINE && pipe.fd < 0)) {
    const auto now = Clock::now();
    if (now >= deadline) return;
    const int left =
        static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
    if (pipe.fd < 0) {
      ::poll(nullptr, 0, left);
      continue;
    }
    pollfd watch{.fd = pipe.fd, .events = POLLIN, .revents = 0};
    if (::poll(&watch, 1, left) > 0 && !drain(pipe.fd, result, limit)) pipe.reset();
  }
}

int wait_blocking(pid_t pid, int& status) {
  int rc;
  do {
    rc = ::waitpid(pid, &status, 0);
  } while (rc < 0 && errno == EINTR);
  return rc;
}

// Ends the child's whole process group.
void kill_group(pid_t pid) { ::kill(-pid, SIGKILL); }

}  // namespace

RunResult run_program(const RunRequest& request) {
  RunResult result;
  std::vector<std::string> argv_text;
  argv_text.push_back(request.program.string());
  argv_text.insert(argv_text.end(), request.args.begin(), request.args.end());
  std::vector<char*> argv;
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = child_environment(request);
  std::vector<char*> envp;
  for (auto& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return result;
  Fd read_end(pipe_fds[0]);
  Fd write_end(pipe_fds[1]);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return result;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return result;
  }
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, write_end.fd, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Descriptors other threads or libraries opened without O_CLOEXEC stay out of the child too.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  // Its own process group, so that killing the group also ends what the program started. Signal
  // dispositions and the mask are reset: an ignored SIGPIPE must not leak into the child.
  sigset_t no_signals;
  sigset_t default_signals;
  sigemptyset(&no_signals);
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setsigmask(&attributes, &no_signals);
  posix_spawnattr_setsigdefault(&attributes, &default_signals);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, argv_text.front().c_str(), &actions, &attributes,
                                    argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return result;
  const auto start = Clock::now();
  write_end.reset();
  ::fcntl(read_end.fd, F_SETFL, ::fcntl(read_end.fd, F_GETFL) | O_NONBLOCK);

  auto next_poll = start;
  while (true) {
    // Asked without reaping: while the ended child is not yet reaped its id cannot be reused, so
    // the group kill below cannot reach a stranger.
    siginfo_t info{};
    int rc;
    do {
      rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (rc < 0 && errno == EINTR);

    if (rc == 0 && info.si_pid == pid) {
      // Whatever it started goes with it; then the pipe's last bytes are taken in, within the time
      // limit in case a descendant that left the group still holds the pipe open.
      kill_group(pid);
      int status = 0;
      wait_blocking(pid, status);
      drain_until(read_end, Clock::now() + request.time_limit, DrainStop::AT_END_OR_DEADLINE,
                  result, request.max_output_bytes);
      result.outcome = RunOutcome::EXITED;
      result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return result;
    }
    const bool wait_failed = rc < 0;
    if (wait_failed || Clock::now() - start > request.time_limit) {
      kill_group(pid);
      int status = 0;
      wait_blocking(pid, status);
      RunResult ended;
      ended.outcome = wait_failed ? RunOutcome::WAIT_FAILED : RunOutcome::TIMED_OUT;
      return ended;
    }
    next_poll += request.poll_interval;
    drain_until(read_end, next_poll, DrainStop::AT_DEADLINE, result, request.max_output_bytes);
  }
}

}  // namespace connector::platform
