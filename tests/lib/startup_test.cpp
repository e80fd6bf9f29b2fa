// Start-up against a fake platform: the order of the steps, what each failure shows and the exit
// code it ends with.
#include "lib/startup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/app_state.h"

namespace connector::lib {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Records every platform call as one line, in order.
struct FakePlatform {
  // FakeSteps shares this list by reference, so platform calls and start-up steps land in one list
  // in the order they happen.
  std::vector<std::string> calls;
  bool runtime_ok = true;
  bool thread_created = true;
  std::string shell_error;  // empty: the shell runs and its loop ends normally
  std::size_t stack_bytes = 0;
  const platform::ShellLaunch* launched = nullptr;
  std::string handler_probe;  // the answer to a call of "app_status_x" made from inside the shell

  // The returned callbacks capture this, so the FakePlatform must outlive the run that uses them.
  platform::StartupPlatform make() {
    platform::StartupPlatform p;
    p.webview_runtime_version = [this]() -> std::expected<std::string, std::string> {
      calls.push_back("runtime");
      if (!runtime_ok)
        return std::unexpected(
            std::string("libwebkit2gtk-4.1.so.0: cannot open shared object file"));
      return std::string("2.50.6");
    };
    p.show_error_dialog = [this](const std::string& title, const std::string& text) {
      calls.push_back("dialog[" + title + "] " + text);
    };
    p.write_error_line = [this](const std::string& text) { calls.push_back("stderr " + text); };
    // Records the requested stack size and runs the body at once on the calling thread, so the
    // steps run inside it appear in order. When creation fails, the body never runs, so "context"
    // and "shell" are never recorded.
    p.run_on_thread = [this](std::size_t stack,
                             std::function<void()> body) -> std::expected<void, std::string> {
      calls.push_back("thread");
      stack_bytes = stack;
      if (!thread_created)
        return std::unexpected(std::string("Resource temporarily unavailable (os error 11)"));
      body();
      return {};
    };
    p.run_shell = [this](platform::ShellLaunch& launch) -> std::expected<void, std::string> {
      calls.push_back("shell");
      launched = &launch;
      // Asks the handler about a name that is not a command and records whether it claimed it.
      bool handled = launch.handler("app_status_x", "{}", [](bool, std::string) {});
      handler_probe = handled ? "handled" : "not handled";
      if (!shell_error.empty()) return std::unexpected(shell_error);
      return {};
    };
    return p;
  }
};

// Start-up steps that write into the platform's call list. paths and context_outcome decide what
// each step returns, and context_throws makes the context step throw instead.
struct FakeSteps {
  std::vector<std::string>& calls;
  std::expected<storage::ClientPaths, std::string> paths;
  std::expected<void, std::string> context_outcome;
  bool context_throws = false;

  StartupSteps make() {
    StartupSteps steps;
    steps.resolve_client_paths = [this] {
      calls.push_back("paths");
      return paths;
    };
    steps.build_app_context = [this]() -> std::expected<context::AppContext, std::string> {
      calls.push_back("context");
      if (context_throws) throw std::bad_alloc();
      if (!context_outcome) return std::unexpected(context_outcome.error());
      // On success a real context is built from an empty asset record; the shell test reads the
      // window title and width from it.
      return context::build_app_context(context::AssetRecord{});
    };
    return steps;
  }
};

storage::ClientPaths sample_paths() {
  storage::ClientPaths paths;
  paths.profile_dir = "/home/u";
  paths.backup_dir = "/home/u/.fernlark-connect";
  return paths;
}

TEST(Startup, RunsTheStepsInOrderAndHandsTheShellStateHandlerAndContext) {
  FakePlatform os;
  // Aggregate order is the shared call list, then the paths, then an empty expected, which means
  // the context builds.
  FakeSteps steps{os.calls, sample_paths(), {}};
  int code = run(os.make(), steps.make());

  EXPECT_EQ(code, 0);
  // The runtime check comes first, then the paths, then the thread, with the context built inside
  // it before the shell runs.
  EXPECT_THAT(os.calls, ElementsAre("runtime", "paths", "thread", "context", "shell"));
  // 8 MiB is 8 × 1024 × 1024 = 8388608 bytes of stack.
  EXPECT_EQ(os.stack_bytes, 8u * 1024 * 1024);
  // The shell's handler is the command handler: a name that is not a command is left to the shell.
  EXPECT_EQ(os.handler_probe, "not handled");
}

TEST(Startup, ShellReceivesACommandCallbackAndTheBuiltContext) {
  FakePlatform os;
  std::string title;
  int width = 0;
  bool command_handled = false;
  auto p = os.make();
  // Replaces the shell to read the context it was handed and to check that the handler claims a
  // real command name.
  p.run_shell = [&](platform::ShellLaunch& launch) -> std::expected<void, std::string> {
    title = launch.context->window.title;
    width = launch.context->window.width;
    command_handled = launch.handler("restore_points", "{}", [](bool, std::string) {});
    return {};
  };
  FakeSteps steps{os.calls, sample_paths(), {}};
  EXPECT_EQ(run(p, steps.make()), 0);
  EXPECT_TRUE(command_handled);
  EXPECT_EQ(title, "岚鸮 · 一键接入");
  EXPECT_EQ(width, 740);
}

TEST(Startup, MissingRuntimeShowsTheDialogThenStandardErrorAndStopsBeforeThePaths) {
  FakePlatform os;
  os.runtime_ok = false;
  FakeSteps steps{os.calls, sample_paths(), {}};
  int code = run(os.make(), steps.make());

  const std::string text =
      "此电脑缺少 WebKitGTK 运行库（libwebkit2gtk-4.1，2.40 或更新版本），暂时无法打开窗口。\n\n"
      "请用系统的软件包管理器安装 libwebkit2gtk-4.1-0（例如 sudo apt install "
      "libwebkit2gtk-4.1-0），"
      "然后重新打开 岚鸮 · 一键接入。连接器本身无需安装。";
  // A missing runtime ends with code 1 before the paths step. The dialog comes first, then the
  // same text on standard error, and the loader's own message is not shown.
  EXPECT_EQ(code, 1);
  EXPECT_THAT(os.calls,
              ElementsAre("runtime", "dialog[岚鸮 · 一键接入] " + text, "stderr " + text));
}

TEST(Startup, FailedPathsShowTheirMessageUnchanged) {
  FakePlatform os;
  FakeSteps steps{os.calls, std::unexpected(std::string("无法找到用户目录，配置尚未写入。")), {}};
  int code = run(os.make(), steps.make());

  // The paths step's error text is shown as given, with no prefix, and nothing runs after it.
  EXPECT_EQ(code, 1);
  EXPECT_THAT(os.calls, ElementsAre("runtime", "paths",
                                    "dialog[岚鸮 · 一键接入] 无法找到用户目录，配置尚未写入。",
                                    "stderr 无法找到用户目录，配置尚未写入。"));
}

// Failures on the start-up thread end with 101 and write only to standard error: there is no
// dialog, and the shell never runs.
TEST(Startup, ContextThreadFailuresEndWith101AndNoDialog) {
  struct Case {
    const char* name;
    bool thread_created;
    bool context_fails;
    bool context_throws;
    const char* expected_report;
  };
  // A thread failure is prefixed with its stack size. A thrown exception is reported by its what()
  // text, which the test expects to be std::bad_alloc.
  const Case cases[] = {
      {"thread_cannot_be_created", false, false, false,
       "unable to create thread with 8MiB stack: Resource temporarily unavailable (os error 11)"},
      {"context_build_fails", true, true, false, "creating the application context failed: broken"},
      {"context_build_throws", true, false, true,
       "creating the application context failed: std::bad_alloc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh fake, so no calls carry over from the case before.
    FakePlatform os;
    os.thread_created = c.thread_created;
    FakeSteps steps{os.calls, sample_paths(), {}};
    if (c.context_fails) steps.context_outcome = std::unexpected(std::string("broken"));
    steps.context_throws = c.context_throws;
    int code = run(os.make(), steps.make());

    EXPECT_EQ(code, 101);
    ASSERT_FALSE(os.calls.empty());
    // Only the last call is checked, and only for containing the report, since it must be a
    // standard-error line.
    EXPECT_THAT(os.calls.back(), HasSubstr(c.expected_report));
    EXPECT_THAT(os.calls.back(), ::testing::StartsWith("stderr "));
    for (const auto& call : os.calls) {
      EXPECT_THAT(call, ::testing::Not(::testing::StartsWith("dialog")));
      EXPECT_NE(call, "shell");
    }
  }
}

TEST(Startup, ShellStartFailureShowsTheStartTextFollowedByTheShellError) {
  FakePlatform os;
  os.shell_error = "无法连接到图形显示，请在桌面会话中打开。";
  FakeSteps steps{os.calls, sample_paths(), {}};
  int code = run(os.make(), steps.make());

  // The shell's own error follows the start text and appears only after every step has run.
  const std::string text = "无法启动 岚鸮 · 一键接入：无法连接到图形显示，请在桌面会话中打开。";
  EXPECT_EQ(code, 1);
  EXPECT_THAT(os.calls, ElementsAre("runtime", "paths", "thread", "context", "shell",
                                    "dialog[岚鸮 · 一键接入] " + text, "stderr " + text));
}

TEST(Startup, FatalStartupErrorShowsTheDialogBeforeWritingStandardError) {
  FakePlatform os;
  // Returns 1 without running any step; the dialog is shown before the line on standard error.
  EXPECT_EQ(fatal_startup_error(os.make(), "x"), 1);
  EXPECT_THAT(os.calls, ElementsAre("dialog[岚鸮 · 一键接入] x", "stderr x"));
}

}  // namespace
}  // namespace connector::lib
