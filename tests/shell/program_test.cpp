// The built program without a display: the fatal paths that end before any window exists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace connector::test {
namespace {

using ::testing::HasSubstr;

// Only a guard against a program that never ends: on a busy machine the program has taken more
// than 20 seconds to fail for want of a display.
constexpr int PROGRAM_LIMIT_MS = 120000;

const std::string MISSING_RUNTIME_TEXT =
    "此电脑缺少 WebKitGTK 运行库（libwebkit2gtk-4.1，2.40 或更新版本），暂时无法打开窗口。\n\n"
    "请用系统的软件包管理器安装 libwebkit2gtk-4.1-0（例如 sudo apt install libwebkit2gtk-4.1-0），"
    "然后重新打开 岚鸮 · 一键接入。连接器本身无需安装。\n";

struct NoDisplay {
  TempDir home;
  ScopedEnv display{"DISPLAY", std::nullopt};
  ScopedEnv wayland{"WAYLAND_DISPLAY", std::nullopt};
  ScopedEnv home_env{"HOME", home.path().string()};
  ScopedEnv data_env{"XDG_DATA_HOME", std::nullopt};
};

TEST(Program, MissingWebviewRuntimeEndsWithExitOneAndTheTextOnStandardError) {
  if (!CONNECTOR_PROGRAM_IS_TEST_BUILD)
    GTEST_SKIP() << "needs a test build of the program (configure with -DCONNECTOR_TEST_BUILD=ON, "
                    "as the debug preset does): only it takes CONNECTOR_TEST_WEBKIT_LIBRARY";
  NoDisplay env;
  ScopedEnv library("CONNECTOR_TEST_WEBKIT_LIBRARY", "libwebkit2gtk-missing-for-test.so.0");
  // Arguments change nothing.
  for (const std::vector<std::string>& argv : {std::vector<std::string>{CONNECTOR_PROGRAM},
                                               {CONNECTOR_PROGRAM, "--version", "index.html"}}) {
    SCOPED_TRACE(argv.size());
    auto result = run_process(argv, "", PROGRAM_LIMIT_MS);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_THAT(result.err, HasSubstr(MISSING_RUNTIME_TEXT));
    EXPECT_EQ(result.out, "");
  }
  // No window was made: the page's data folder was never created.
  EXPECT_FALSE(std::filesystem::exists(env.home.path() / ".local/share/com.fernlark.connect"));
}

TEST(Program, NoDisplayEndsWithTheStartFailureText) {
  NoDisplay env;
  auto result = run_process({CONNECTOR_PROGRAM}, "", PROGRAM_LIMIT_MS);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_THAT(result.err, HasSubstr("无法启动 岚鸮 · 一键接入："));
  EXPECT_FALSE(std::filesystem::exists(env.home.path() / ".local/share/com.fernlark.connect"));
}

}  // namespace
}  // namespace connector::test
