/*
 * Filesystem, environment and child-process helpers for the tests. TempDir and ScopedEnv undo
 * their changes in their destructors. run_process forks a child with its three standard streams on
 * pipes, feeds it the input and collects its output until both output streams end or a deadline
 * passes, at which point it kills the child. short_case_name caps parameterised test names at 32
 * characters.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>

namespace connector::test {

// A longer name keeps 25 characters, then an underscore, then six hex digits from the low 24 bits
// of its hash, lowest nibble first: 25 + 1 + 6 = 32. For example, a 40-character name becomes
// exactly 32.
std::string short_case_name(std::string name) {
  constexpr std::size_t MAX = 32;
  if (name.size() <= MAX) return name;
  static constexpr char HEX[] = "0123456789abcdef";
  std::size_t hash = std::hash<std::string>{}(name);
  std::string out = name.substr(0, MAX - 7) + "_";
  for (int i = 0; i < 6; ++i, hash >>= 4) out += HEX[hash & 0xF];
  return out;
}

namespace fs = std::filesystem;

std::uint32_t mode_of(const fs::path& path) {
  struct stat info;
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file-type bits and keeps the permission, setuid, setgid and sticky bits.
  return info.st_mode & 07777;
}

std::optional<fs::path> testdata_dir() {
  // When set and non-empty, the variable alone decides: if it names no folder, the result is
  // nullopt, not the shared folder. An empty value counts as unset.
  if (const char* env = std::getenv("CONNECTOR_TESTDATA"); env && *env) {
    if (fs::is_directory(env)) return fs::path(env);
    return std::nullopt;
  }
  // CONNECTOR_SHARED_TESTDATA is a path compiled into the tests.
  fs::path shared = CONNECTOR_SHARED_TESTDATA;
  if (fs::is_directory(shared)) return shared;
  return std::nullopt;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Missing parent folders are created first, and an existing file is truncated. A failed open or
// write sets the stream's error state, which throws below.
void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The current flags are read and only the requested bit changes; if either ioctl fails the result
// is false. A read-only open also works on folders.
bool change_file_flag(const fs::path& path, int flag, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool changed = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | flag : flags & ~flag;
  changed = changed && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return changed;
}

TempDir::TempDir() {
  std::string templ = (fs::temp_directory_path() / "connector-test-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place inside the string's buffer and creates the folder.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Errors are dropped through the error_code overload, so the destructor does not throw.
  fs::remove_all(path_, ec);
}

// The previous value is saved before the change so the destructor can restore it. A variable that
// was unset is unset again.
ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
  if (const char* old = std::getenv(name)) old_ = old;
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    setenv(name_.c_str(), old_->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

ProcessResult run_process(const std::vector<std::string>& argv, std::string_view input,
                          int timeout_ms, ChildIdentity child) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Every pipe end is close-on-exec, so only the copies that dup2 places on 0, 1 and 2, which do
  // not inherit that flag, stay open in the child after exec.
  if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC))
    throw std::runtime_error("pipe failed");
  // Made before the fork: the child of a process with other threads (a loopback relay) may only
  // make async-signal-safe calls until it execs, and an allocation there can wait forever on a
  // lock another thread held at the fork.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // The umask and user are set before exec. Groups are set before the uid is dropped, since
    // afterwards the process may no longer change them. Exit code 126 means the identity could not
    // be set; 127 means exec failed.
    if (child.umask) ::umask(static_cast<mode_t>(*child.umask));
    if (child.user &&
        (::setgroups(0, nullptr) != 0 || ::setgid(*child.user) != 0 || ::setuid(*child.user) != 0))
      _exit(126);
    execv(args[0], args.data());
    _exit(127);
  }
  // The parent closes the child's ends so its reads see end of file once the child and its
  // descendants close their outputs.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // With SIGPIPE ignored, a child that exits without reading its input makes write fail with EPIPE
  // instead of killing the test process. Nonblocking input means a partial write cannot stall
  // while the output pipes fill.
  signal(SIGPIPE, SIG_IGN);
  fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);

  ProcessResult result;
  size_t written = 0;
  bool in_open = true;
  // Empty input closes standard input at once, so the child sees end of file.
  if (input.empty()) {
    close(in_pipe[1]);
    in_open = false;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  bool out_open = true, err_open = true;
  char buf[65536];
  // The poll set is rebuilt on each turn with only the ends still open; an index of -1 marks an
  // absent one. Input is written piece by piece as the pipe accepts it, while both outputs are
  // drained.
  while (out_open || err_open) {
    pollfd fds[3];
    int n = 0;
    int out_i = -1, err_i = -1, in_i = -1;
    if (out_open) {
      fds[n] = {out_pipe[0], POLLIN, 0};
      out_i = n++;
    }
    if (err_open) {
      fds[n] = {err_pipe[0], POLLIN, 0};
      err_i = n++;
    }
    if (in_open) {
      fds[n] = {in_pipe[1], POLLOUT, 0};
      in_i = n++;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    // When the deadline passes, the child is killed and the loop ends. The waitpid below reaps it,
    // giving exit code 128 + 9 = 137.
    if (left <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, n, static_cast<int>(left)) < 0) break;
    if (in_i >= 0 && (fds[in_i].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t w = write(in_pipe[1], input.data() + written, input.size() - written);
      if (w > 0) written += static_cast<size_t>(w);
      // A write error, such as EPIPE once the child has closed its input, or a finished write
      // closes the input end.
      if (w < 0 || written == input.size()) {
        close(in_pipe[1]);
        in_open = false;
      }
    }
    // A read of zero (end of file) or an error marks that stream closed, and the loop ends when
    // both are closed.
    auto drain = [&](int idx, int fd, std::string& into, bool& open_flag) {
      if (idx >= 0 && (fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) {
        ssize_t r = read(fd, buf, sizeof buf);
        if (r > 0)
          into.append(buf, static_cast<size_t>(r));
        else
          open_flag = false;
      }
    };
    drain(out_i, out_pipe[0], result.out, out_open);
    drain(err_i, err_pipe[0], result.err, err_open);
  }
  if (in_open) close(in_pipe[1]);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A death by signal is reported the shell's way, 128 plus the signal number.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace connector::test
