/*
 * Chooses the client paths for one operation. Claude Desktop defers to
 * storage::resolve_desktop_paths, the VS Code edition reads CLAUDE_CONFIG_DIR from VS Code's user
 * settings, and every other client gets the given paths back.
 */
#include "vscode_config/operation_paths.h"

#include "storage/operation_paths.h"
#include "vscode_config/settings_reader.h"

namespace connector::vscode_config {

std::expected<storage::ClientPaths, std::string> resolve_operation_paths(
    const storage::ClientPaths& paths, records::Client client) {
  if (client == records::Client::CLAUDE_DESKTOP) return storage::resolve_desktop_paths(paths);
  if (client != records::Client::CLAUDE_VSCODE) return paths;

  auto settings = read_vscode_user_settings(paths);
  if (!settings) return std::unexpected(std::move(settings.error()));
  const json::Value* variables = settings->find("claudeCode.environmentVariables");
  // No environment list, no matching entry, or an empty value each leave the start-up paths
  // unchanged.
  if (!variables) return paths;
  if (!variables->is_array())
    return std::unexpected("claudeCode.environmentVariables 必须是数组。");

  const json::Value* entry = nullptr;
  for (const json::Value& element : variables->as_array()) {
    if (!is_environment_entry(element, "CLAUDE_CONFIG_DIR")) continue;
    // A second match is an error even when both entries hold the same value.
    if (entry) return std::unexpected("VS Code 中有重复的 CLAUDE_CONFIG_DIR，请合并后再导入。");
    entry = &element;
  }
  if (!entry) return paths;
  const json::Value* value = entry->get("value");
  if (!value || !value->is_string())
    return std::unexpected("VS Code 的 CLAUDE_CONFIG_DIR 必须是字符串。");
  const std::string& folder = value->as_string();
  if (folder.empty()) return paths;
  // The system would see the path cut at a NUL, which names another file.
  if (folder.front() != '/' || folder.find('\0') != std::string::npos)
    return std::unexpected("VS Code 的 CLAUDE_CONFIG_DIR 必须是绝对路径，不能使用 ~ 或相对路径。");
  // Only claude_config_dir changes: "/srv/claude" replaces it and every other field is copied.
  storage::ClientPaths resolved = paths;
  resolved.claude_config_dir = std::filesystem::path(folder);
  return resolved;
}

}  // namespace connector::vscode_config
