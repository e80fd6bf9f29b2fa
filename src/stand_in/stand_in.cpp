// Stand-in: app_status answers at once, discover_models answers later from a worker thread.
#include <cstdlib>
#include <thread>
#include "desktop/app_state.h"
#include "lib/handler.h"
namespace connector::storage {
std::expected<ClientPaths, std::string> resolve_client_paths() {
  const char* home = std::getenv("HOME");
  // Only a HOME starting with '/' is used; an unset, empty or relative one fails with the message.
  if (home == nullptr || home[0] != '/') return std::unexpected(std::string("无法找到用户目录，配置尚未写入。"));
  ClientPaths p;
  // Only profile_dir and backup_dir are set; the other paths stay empty and sandbox stays false.
  p.profile_dir = home;
  p.backup_dir = p.profile_dir / ".fernlark-connect";
  return p;
}
}  // namespace connector::storage
namespace connector::lib {
bool invoke_handler(desktop::AppState&, std::string_view name, std::string_view, Responder respond) {
  if (name == "app_status" || name == "restore_points") {
    respond(true, R"({"sandbox":false,"clients":[]})");
    return true;
  }
  if (name == "discover_models" || name == "preview_config" || name == "import_config" || name == "restore_config") {
    // The responder is copied into a detached thread, so it is called after this returns, and
    // always with failure.
    std::thread([respond] { respond(false, "请先获取可用模型。"); }).detach();
    return true;
  }
  // Any other name is reported as not handled.
  return false;
}
}  // namespace connector::lib
