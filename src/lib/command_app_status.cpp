// app_status: every client edition's status, for the page's start and after each import or restore.
#include <array>
#include <exception>
#include <future>

#include "compatibility/detect_client.h"
#include "lib/commands.h"
#include "lib/handler.h"
#include "storage/client_status.h"
#include "vscode_config/operation_paths.h"

namespace connector::lib {

namespace {

constexpr std::array<records::Client, 5> STATUS_ORDER = {
    records::Client::CODEX_DESKTOP, records::Client::CODEX, records::Client::CLAUDE_DESKTOP,
    records::Client::CLAUDE, records::Client::CLAUDE_VSCODE};

}  // namespace

records::AppStatus collect_client_statuses(const storage::ClientPaths& paths,
                                           const platform::SystemPlatform& system) {
  auto detect = [&system](const storage::ClientPaths& client_paths, records::Client client) {
    return compatibility::detect_client(client_paths, client, system);
  };
  auto resolve = [](const storage::ClientPaths& startup, records::Client client) {
    return vscode_config::resolve_operation_paths(startup, client);
  };
  records::AppStatus status;
  status.sandbox = paths.sandbox;
  for (records::Client client : STATUS_ORDER)
    status.clients.push_back(storage::client_status_for(paths, client, resolve, detect));
  return status;
}

// Takes no flag and no lock, so it answers while a long operation runs. The version probes block
// for up to seconds, so they run on a thread of their own.
std::expected<records::AppStatus, std::string> app_status(desktop::AppState& state) {
  try {
    auto task = std::async(std::launch::async, [paths = clone_client_paths(state)] {
      return collect_client_statuses(paths, platform::system_platform());
    });
    return task.get();
  } catch (...) {
    return std::unexpected(std::string(STATUS_FAILED_MESSAGE));
  }
}

}  // namespace connector::lib
