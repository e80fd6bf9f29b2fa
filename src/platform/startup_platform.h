// The operating-system services that start-up uses, as replaceable functions: the Linux
// implementation fills them for the program, tests hand in fakes.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

#include "platform/shell_launch.h"

namespace connector::platform {

struct StartupPlatform {
  // The version of the webview runtime that can actually be loaded, or why none can.
  std::function<std::expected<std::string, std::string>()> webview_runtime_version;
  // A modal error message box with one OK button; returns when the user closed it. Shows nothing
  // when no display can be opened.
  std::function<void(const std::string& title, const std::string& text)> show_error_dialog;
  // Writes the text and one line feed to standard error.
  std::function<void(const std::string& text)> write_error_line;
  // Runs `body` on a new thread with a stack of `stack_bytes` and waits for it to end. Fails with
  // the system's reason when the thread cannot be created.
  std::function<std::expected<void, std::string>(std::size_t stack_bytes,
                                                 std::function<void()> body)>
      run_on_thread;
  // Builds the window from the launch and runs the event loop until it ends. Fails with the
  // shell's description when the window cannot be built or started. The program's own platform
  // ends the process when the event loop ends, without waiting for commands still running.
  std::function<std::expected<void, std::string>(ShellLaunch& launch)> run_shell;
};

}  // namespace connector::platform
