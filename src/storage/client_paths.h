// Where every file lives that the tool reads or writes: the client folders resolved once at
// start-up, the nine client files, and the tool's own backup folder with its markers. Everything
// here only reads the file system.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/system.h"
#include "records/enums.h"

namespace connector::storage {

// The client folders and files; plain data, copied freely (each blocking task owns its copy).
struct ClientPaths {
  std::filesystem::path profile_dir;
  std::filesystem::path claude_config_dir;
  std::filesystem::path desktop_data_dir;
  std::filesystem::path desktop_threep_dir;
  std::filesystem::path vscode_settings_file;
  std::filesystem::path codex_home;
  std::filesystem::path backup_dir;
  // Set by default_client_paths, cleared by resolve_client_paths: false in the running program.
  bool sandbox = false;
};

// The client files the tool may touch; each kind has a JSON name in the backup files
// (config_file_kind_name: CLAUDE_SETTINGS is "ClaudeSettings").
enum class ConfigFileKind {
  CLAUDE_SETTINGS,
  CLAUDE_DESKTOP_CONFIG,
  CLAUDE_THREEP_CONFIG,
  CLAUDE_DESKTOP_PROFILE,
  CLAUDE_DESKTOP_META,
  CLAUDE_VSCODE,
  CODEX_CONFIG,
  CODEX_AUTH,
  CODEX_CATALOG,
};

// Names both the Claude Desktop profile file and the connector's entry in its meta file.
inline constexpr std::string_view CONNECTOR_PROFILE_ID = "8c4f2b1e-5d3a-4e7b-9f60-2a1d7c3e9b54";

inline constexpr std::string_view HOME_NOT_FOUND_MESSAGE = "无法找到用户目录，配置尚未写入。";

// The layout under a home folder, `sandbox` set:
//   claude_config_dir    home/.claude
//   desktop_data_dir     home/.config/Claude
//   desktop_threep_dir   home/.config/Claude-3p
//   vscode_settings_file home/.config/Code/User/settings.json
//   codex_home           home/.codex
//   backup_dir           home/.fernlark-connect
ClientPaths default_client_paths(const std::filesystem::path& home);

// The start-up layout: the system's home folder with the overrides CLAUDE_CONFIG_DIR, CODEX_HOME,
// LOCALAPPDATA (the Claude Desktop folders' parent) and APPDATA (the parent of
// Code/User/settings.json), read from the system's environment. An override that is unset or empty
// is no override; one that is not absolute is refused, taken as given otherwise (no trimming, no
// expansion of "~" or variables). Both parents default to the XDG config folder (XDG_CONFIG_HOME
// when absolute, else home/.config). `sandbox` cleared.
// Fails with HOME_NOT_FOUND_MESSAGE, or with the first override's "{} 必须是绝对路径。".
[[nodiscard]] std::expected<ClientPaths, std::string> resolve_client_paths(
    const platform::SystemPlatform& system);

std::filesystem::path path_of_kind(const ClientPaths& paths, ConfigFileKind kind);

// Backups, markers and restore points of "codex-desktop" are filed under "codex".
records::Client storage_client(records::Client client);

// The two records of an import in the backup folder: the pending marker, there only while the
// client files are being written, and the backup manifest written after them.
enum class MarkerFile { PENDING, MANIFEST };

// backup_dir/<storage client>.pending.json (Pending) or backup_dir/<storage client>.backup.json.
std::filesystem::path marker_path(const ClientPaths& paths, records::Client client,
                                  MarkerFile file);

// Whether the storage client's pending marker is a regular file (links followed; a failure to
// examine it counts as absent).
bool pending_marker_exists(const ClientPaths& paths, records::Client client);

// Whether the storage client has a pending marker or else a backup manifest, as regular files.
bool backup_state(const ClientPaths& paths, records::Client client);

}  // namespace connector::storage
