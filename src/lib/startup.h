// The process from its entry to the running event loop: the runtime check, the client paths, the
// application state, the context built on its own thread, then the shell. Every failure before
// the event loop ends the process with its exit code.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "context/app_context.h"
#include "platform/startup_platform.h"
#include "storage/client_paths.h"

namespace connector::lib {

inline constexpr int EXIT_STARTUP_FAILED = 1;
inline constexpr int EXIT_CONTEXT_FAILED = 101;
inline constexpr std::size_t CONTEXT_THREAD_STACK_BYTES = 8 * 1024 * 1024;

// Shown when no usable WebKitGTK (libwebkit2gtk-4.1, 2.40 or later) can be loaded.
inline constexpr std::string_view MISSING_WEBVIEW_RUNTIME_TEXT =
    "此电脑缺少 WebKitGTK 运行库（libwebkit2gtk-4.1，2.40 或更新版本），暂时无法打开窗口。\n\n"
    "请用系统的软件包管理器安装 libwebkit2gtk-4.1-0（例如 sudo apt install libwebkit2gtk-4.1-0），"
    "然后重新打开 岚鸮 · 一键接入。连接器本身无需安装。";

// Put before the shell's own description when the window cannot be built or started.
inline constexpr std::string_view SHELL_START_FAILED_PREFIX = "无法启动 岚鸮 · 一键接入：";

// The steps of start-up that are the program's own, replaceable so tests can make them fail.
struct StartupSteps {
  std::function<std::expected<storage::ClientPaths, std::string>()> resolve_client_paths;
  // Runs on the context thread.
  std::function<std::expected<context::AppContext, std::string>()> build_app_context;
};

// The body of the context thread: builds the application context around the embedded page.
[[nodiscard]] std::expected<context::AppContext, std::string> context_thread_main(
    context::AssetRecord assets, std::optional<std::string> dev_server_url);

// Shows the fatal-error dialog titled with the product name, then writes the text to standard
// error. Returns the exit code the process ends with (1).
[[nodiscard]] int fatal_startup_error(const platform::StartupPlatform& platform,
                                      const std::string& text);

// The start-up sequence. Returns the process's exit code: 0 once the event loop has ended, 1
// after a fatal-error dialog, 101 when the context thread could not be created or failed.
[[nodiscard]] int run(const platform::StartupPlatform& platform, const StartupSteps& steps);

}  // namespace connector::lib
