/*
 * Runs start-up in order: the runtime check, the client paths, the shared state wired into the
 * shell's call handler, the context built on its own large-stack thread, then the shell. The first
 * failure ends start-up with its exit code: 1 after the error dialog, 101 for the context thread.
 * The state lives in this function's frame, so the command workers that may still use it are shut
 * down before a normal return.
 */
#include "lib/startup.h"

#include <exception>

#include "desktop/app_state.h"
#include "lib/handler.h"

namespace connector::lib {

std::expected<context::AppContext, std::string> context_thread_main(
    context::AssetRecord assets, std::optional<std::string> dev_server_url) {
  return context::build_app_context(assets, std::move(dev_server_url));
}

int fatal_startup_error(const platform::StartupPlatform& platform, const std::string& text) {
  platform.show_error_dialog(std::string(context::PRODUCT_NAME), text);
  platform.write_error_line(text);
  return EXIT_STARTUP_FAILED;
}

int run(const platform::StartupPlatform& platform, const StartupSteps& steps) {
  // Only whether the runtime answers counts; its version text is not kept.
  if (auto version = platform.webview_runtime_version(); !version) {
    return fatal_startup_error(platform, std::string(MISSING_WEBVIEW_RUNTIME_TEXT));
  }

  auto paths = steps.resolve_client_paths();
  if (!paths) return fatal_startup_error(platform, paths.error());

  // Lives until the commands still running have ended (below).
  desktop::AppState state(std::move(*paths));
  platform::ShellLaunch launch;
  // The handler keeps a reference to the state, so the state must outlive every call the shell
  // delivers.
  launch.handler = [&state](std::string_view name, std::string_view args_json,
                            platform::CallReply reply) {
    return invoke_handler(state, name, args_json, std::move(reply));
  };

  std::optional<std::expected<context::AppContext, std::string>> built;
  // Any exception from the step becomes a message, so none leaves the context thread.
  auto thread = platform.run_on_thread(CONTEXT_THREAD_STACK_BYTES, [&] {
    try {
      built = steps.build_app_context();
    } catch (const std::exception& e) {
      built = std::unexpected(std::string(e.what()));
    } catch (...) {
      built = std::unexpected(std::string("unknown error"));
    }
  });
  if (!thread) {
    platform.write_error_line("fatal: unable to create thread with 8MiB stack: " + thread.error());
    return EXIT_CONTEXT_FAILED;
  }
  // A `built` still empty here means the thread's body stored no result at all.
  if (!built || !*built) {
    platform.write_error_line(
        "fatal: creating the application context failed: " +
        (built ? built->error() : std::string("the context thread ended early")));
    return EXIT_CONTEXT_FAILED;
  }
  launch.context = std::move(**built);

  if (auto shell = platform.run_shell(launch); !shell) {
    return fatal_startup_error(platform, std::string(SHELL_START_FAILED_PREFIX) + shell.error());
  }
  // Calls still running on workers hold the state: let them end before it goes away.
  shutdown_command_workers();
  return 0;
}

}  // namespace connector::lib
