// What start-up hands to the window shell: the command callback and the application context.
// Shared by the executable and the window module it loads.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "context/app_context.h"

namespace connector::platform {

// Answers one bridge call exactly once: ok with the JSON result text, or the error text. May be
// called on any thread.
using CallReply = std::function<void(bool ok, std::string payload)>;

// Handles one bridge call of `name` with its JSON argument text; false when `name` is not a
// command, without answering.
using CommandHandler =
    std::function<bool(std::string_view name, std::string_view args_json, CallReply reply)>;

struct ShellLaunch {
  CommandHandler handler;
  std::optional<context::AppContext> context;
};

// The window module's entry point, looked up by this name. Runs the window and its event loop;
// returns false with `error` set when the window cannot be built or started.
inline constexpr const char* SHELL_ENTRY_POINT = "connector_shell_run";
using ShellEntryPoint = bool (*)(ShellLaunch* launch, std::string* error);

}  // namespace connector::platform
