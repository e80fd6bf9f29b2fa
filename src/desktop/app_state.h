// The state shared by every command for the life of the process: the client paths resolved at
// start-up, the discovery cache, and the busy flag that keeps long operations one at a time.
#pragma once

#include <optional>
#include <string_view>

#include "desktop/mutex.h"
#include "models/discovery_session.h"
#include "storage/client_paths.h"

namespace connector::desktop {

inline constexpr std::string_view BUSY_MESSAGE = "正在处理另一个操作，请稍候。";
inline constexpr std::string_view BUSY_LOCK_POISONED_MESSAGE = "配置器状态异常，请重新打开。";
inline constexpr std::string_view DISCOVERY_LOCK_POISONED_MESSAGE = "模型列表状态异常。";
inline constexpr std::string_view NO_DISCOVERY_MESSAGE = "请先获取可用模型。";

// Created once at start-up and lent by reference to every command; never copied or replaced.
// Lock order: the busy flag first (held as a flag, not as a lock), the discovery lock second and
// briefly; neither lock is held across network access, a blocking task or a file write.
struct AppState {
  explicit AppState(storage::ClientPaths client_paths) : paths(std::move(client_paths)) {}
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  const storage::ClientPaths paths;
  Mutex<std::optional<models::DiscoverySession>> discovery;
  // Changed only by begin_operation and release_operation_guard.
  Mutex<bool> busy;
};

}  // namespace connector::desktop
