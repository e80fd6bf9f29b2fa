// Running a program with a time limit: what it is given, what comes back, and that neither it nor
// anything it started outlives the call.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

#include "platform/run_program.h"
#include "support/fake_program.h"
#include "support/test_support.h"

namespace connector::platform {
namespace {

using namespace std::chrono_literals;
using test::TempDir;
using test::write_script;

RunRequest request_for(const std::filesystem::path& program) {
  RunRequest request;
  request.program = program;
  request.args = {"--version"};
  return request;
}

TEST(RunProgram, PassesArgumentsAndTheAddedVariable) {
  TempDir dir;
  // Reading stdin must end at once; what goes to stderr must not reach the output.
  auto program = write_script(dir.path(), "tool",
                              "read line; echo \"args=$* extra=$EXTRA_FLAG stdin=$line\"; "
                              "echo noise >&2; exit 3");
  RunRequest request = request_for(program);
  request.extra_env = {{"EXTRA_FLAG", "1"}};
  RunResult result = run_program(request);
  EXPECT_EQ(result.outcome, RunOutcome::EXITED);
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(result.output, "args=--version extra=1 stdin=\n");
  EXPECT_FALSE(result.output_too_long);
}

TEST(RunProgram, ReplacesAnInheritedVariable) {
  TempDir dir;
  test::ScopedEnv inherited("EXTRA_FLAG", "0");
  auto program = write_script(dir.path(), "tool", "env | grep '^EXTRA_FLAG='");
  RunRequest request = request_for(program);
  request.extra_env = {{"EXTRA_FLAG", "1"}};
  EXPECT_EQ(run_program(request).output, "EXTRA_FLAG=1\n");
}

TEST(RunProgram, GivesTheChildOnlyNullStdinAndStderrAndThePipe) {
  TempDir dir;
  auto program = write_script(
      dir.path(), "tool", "cd /proc/$$/fd && for f in *; do echo $f; readlink $f || echo; done");
  RunResult result = run_program(request_for(program));
  ASSERT_EQ(result.exit_code, 0);
  std::istringstream lines(result.output);
  std::string fd;
  std::string target;
  while (std::getline(lines, fd) && std::getline(lines, target)) {
    if (fd == "0" || fd == "2")
      EXPECT_EQ(target, "/dev/null") << fd;
    else if (fd == "1")
      EXPECT_TRUE(target.starts_with("pipe:")) << target;
    else  // the shell's own: its script, a saved stdin, the listing's folder (gone by now)
      EXPECT_TRUE(target == program.string() || target == "/dev/null" || target.empty())
          << fd << " " << target;
  }
}

TEST(RunProgram, KeepsOutputUpToTheLimitAndFlagsMore) {
  TempDir dir;
  auto exact = write_script(dir.path(), "exact", "head -c 8192 /dev/zero | tr '\\0' x");
  auto over = write_script(dir.path(), "over", "head -c 100000 /dev/zero | tr '\\0' x");
  RunResult kept = run_program(request_for(exact));
  EXPECT_EQ(kept.output.size(), 8192u);
  EXPECT_FALSE(kept.output_too_long);
  // Far more than a pipe holds: the child is still drained and exits by itself.
  RunResult flagged = run_program(request_for(over));
  EXPECT_EQ(flagged.outcome, RunOutcome::EXITED);
  EXPECT_EQ(flagged.exit_code, 0);
  EXPECT_EQ(flagged.output.size(), 8192u);
  EXPECT_TRUE(flagged.output_too_long);
}

TEST(RunProgram, AProgramThatCannotStartIsReported) {
  TempDir dir;
  auto not_executable = write_script(dir.path(), "tool", "echo 1.0", false);
  EXPECT_EQ(run_program(request_for(not_executable)).outcome, RunOutcome::START_FAILED);
  EXPECT_EQ(run_program(request_for(dir.path() / "missing")).outcome, RunOutcome::START_FAILED);
}

TEST(RunProgram, KillsAHangingProgramAndWhatItStartedAtTheLimit) {
  TempDir dir;
  auto program =
      write_script(dir.path(), "tool", test::spawning_script(dir.path(), "started", true));
  RunRequest request = request_for(program);
  request.time_limit = 300ms;
  const auto start = std::chrono::steady_clock::now();
  RunResult result = run_program(request);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result.outcome, RunOutcome::TIMED_OUT);
  EXPECT_GE(elapsed, 300ms);
  EXPECT_LT(elapsed, 1500ms);
  EXPECT_TRUE(test::spawned_processes_ended(dir.path()));
}

TEST(RunProgram, EndsWhatAProgramLeftRunningAndStillReturnsItsOutput) {
  TempDir dir;
  // The background process keeps the output pipe open; the call must not wait for it.
  auto program =
      write_script(dir.path(), "tool", test::spawning_script(dir.path(), "2.0.1", false));
  RunRequest request = request_for(program);
  request.time_limit = 5s;
  const auto start = std::chrono::steady_clock::now();
  RunResult result = run_program(request);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
  EXPECT_EQ(result.outcome, RunOutcome::EXITED);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, "2.0.1\n");
  EXPECT_TRUE(test::spawned_processes_ended(dir.path()));
}

}  // namespace
}  // namespace connector::platform
