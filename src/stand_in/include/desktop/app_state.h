// Stand-in.
#pragma once
#include <mutex>
#include "storage/client_paths.h"
namespace connector::desktop {
struct AppState {
  explicit AppState(storage::ClientPaths p) : paths(std::move(p)) {}
  storage::ClientPaths paths;
  // A mutex kept beside the paths; nothing in AppState itself locks it.
  std::mutex busy;
};
}  // namespace connector::desktop
