// Stand-in.
#pragma once
#include <expected>
#include <filesystem>
#include <string>
namespace connector::storage {
struct ClientPaths {
  std::filesystem::path profile_dir, claude_config_dir, desktop_data_dir, desktop_threep_dir,
      vscode_settings_file, codex_home, backup_dir;
  bool sandbox = false;
};
// Gives the resolved paths, or a message for the user when they cannot be found.
[[nodiscard]] std::expected<ClientPaths, std::string> resolve_client_paths();
}  // namespace connector::storage
