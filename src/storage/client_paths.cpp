/*
 * Builds the tool's file layout and derives every path from it. default_client_paths lays
 * everything out under one home folder; resolve_client_paths starts from that layout and swaps in
 * absolute environment overrides, stopping at the first relative one. path_of_kind and marker_path
 * then map a file kind or a marker to a fixed name under one of the resulting folders, with
 * codex-desktop filed under codex by storage_client. The two marker tests only examine the file
 * system, and they count any failure to examine as absence.
 */
#include "storage/client_paths.h"

#include <optional>
#include <system_error>

namespace connector::storage {

namespace fs = std::filesystem;

namespace {

// Only a leading slash counts as absolute. An empty text is not absolute, so an empty
// XDG_CONFIG_HOME falls back to home/.config just as an unset one does.
bool is_absolute_text(std::string_view text) { return !text.empty() && text.front() == '/'; }

// XDG_CONFIG_HOME when it is an absolute path; a relative one is ignored, as the XDG base directory
// rules ask.
fs::path config_folder(const platform::SystemPlatform& system, const fs::path& home) {
  const auto xdg = system.env("XDG_CONFIG_HOME");
  // A relative value such as "cfg" is ignored rather than refused, unlike the overrides below.
  if (xdg && is_absolute_text(*xdg)) return fs::path(*xdg);
  return home / ".config";
}

// The path named by the environment variable, or `default_path` when it is unset or empty.
std::expected<fs::path, std::string> env_path_override(const platform::SystemPlatform& system,
                                                       const char* name,
                                                       const fs::path& default_path) {
  const auto value = system.env(name);
  // Unset and empty are tested first, so an empty value means the default rather than a refusal;
  // only a non-empty relative value such as "~/x" is refused.
  if (!value || value->empty()) return default_path;
  if (!is_absolute_text(*value)) return std::unexpected(std::string(name) + " 必须是绝对路径。");
  return fs::path(*value);
}

// The error_code overload keeps a permission or I/O failure from throwing: such a failure yields
// false, so a marker that cannot be examined reads as absent.
bool is_regular_file_quietly(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

// Uses the plain home/.config and never XDG_CONFIG_HOME, so this layout depends on `home` alone.
ClientPaths default_client_paths(const fs::path& home) {
  fs::path config = home / ".config";
  ClientPaths paths;
  paths.profile_dir = home;
  paths.claude_config_dir = home / ".claude";
  paths.desktop_data_dir = config / "Claude";
  paths.desktop_threep_dir = config / "Claude-3p";
  paths.vscode_settings_file = config / "Code/User/settings.json";
  paths.codex_home = home / ".codex";
  paths.backup_dir = home / ".fernlark-connect";
  paths.sandbox = true;
  return paths;
}

std::expected<ClientPaths, std::string> resolve_client_paths(
    const platform::SystemPlatform& system) {
  // The home folder is needed first because every default below is built from it.
  std::optional<fs::path> home = system.home_dir();
  if (!home) return std::unexpected(std::string(HOME_NOT_FOUND_MESSAGE));
  ClientPaths paths = default_client_paths(*home);

  // Overrides are applied in a fixed order; the first refused one ends resolution with its own
  // message, and later variables are not read.
  auto claude = env_path_override(system, "CLAUDE_CONFIG_DIR", paths.claude_config_dir);
  if (!claude) return std::unexpected(claude.error());
  paths.claude_config_dir = *claude;

  auto codex = env_path_override(system, "CODEX_HOME", paths.codex_home);
  if (!codex) return std::unexpected(codex.error());
  paths.codex_home = *codex;

  // LOCALAPPDATA and APPDATA default to the XDG folder, not to the defaults' home/.config. For
  // example, with XDG_CONFIG_HOME=/x and neither variable set, the Claude Desktop folder is
  // /x/Claude and the VS Code settings file is /x/Code/User/settings.json.
  const fs::path config = config_folder(system, *home);
  auto local = env_path_override(system, "LOCALAPPDATA", config);
  if (!local) return std::unexpected(local.error());
  paths.desktop_data_dir = *local / "Claude";
  paths.desktop_threep_dir = *local / "Claude-3p";

  auto roaming = env_path_override(system, "APPDATA", config);
  if (!roaming) return std::unexpected(roaming.error());
  paths.vscode_settings_file = *roaming / "Code/User/settings.json";

  paths.sandbox = false;
  return paths;
}

fs::path path_of_kind(const ClientPaths& paths, ConfigFileKind kind) {
  switch (kind) {
    case ConfigFileKind::CLAUDE_SETTINGS:
      return paths.claude_config_dir / "settings.json";
    case ConfigFileKind::CLAUDE_DESKTOP_CONFIG:
      return paths.desktop_data_dir / "claude_desktop_config.json";
    case ConfigFileKind::CLAUDE_THREEP_CONFIG:
      return paths.desktop_threep_dir / "claude_desktop_config.json";
    case ConfigFileKind::CLAUDE_DESKTOP_PROFILE:
      // The profile file is named by CONNECTOR_PROFILE_ID with ".json" added, inside
      // configLibrary.
      return paths.desktop_threep_dir /
             ("configLibrary/" + std::string(CONNECTOR_PROFILE_ID) + ".json");
    case ConfigFileKind::CLAUDE_DESKTOP_META:
      return paths.desktop_threep_dir / "configLibrary/_meta.json";
    case ConfigFileKind::CLAUDE_VSCODE:
      return paths.vscode_settings_file;
    case ConfigFileKind::CODEX_CONFIG:
      return paths.codex_home / "config.toml";
    case ConfigFileKind::CODEX_AUTH:
      return paths.codex_home / "auth.json";
    case ConfigFileKind::CODEX_CATALOG:
      return paths.codex_home / "fernlark-models.json";
  }
  // Reached only for a value outside the enumerators; it falls back to Claude Code's settings
  // path.
  return paths.claude_config_dir / "settings.json";
}

records::Client storage_client(records::Client client) {
  return client == records::Client::CODEX_DESKTOP ? records::Client::CODEX : client;
}

// Both editions of Codex resolve to the same two marker files, so a marker written for one is seen
// by the other.
fs::path marker_path(const ClientPaths& paths, records::Client client, MarkerFile file) {
  std::string name(records::client_name(storage_client(client)));
  name += file == MarkerFile::PENDING ? ".pending.json" : ".backup.json";
  return paths.backup_dir / name;
}

bool pending_marker_exists(const ClientPaths& paths, records::Client client) {
  return is_regular_file_quietly(marker_path(paths, client, MarkerFile::PENDING));
}

// True when either marker is a regular file; the pending marker is checked first.
bool backup_state(const ClientPaths& paths, records::Client client) {
  return pending_marker_exists(paths, client) ||
         is_regular_file_quietly(marker_path(paths, client, MarkerFile::MANIFEST));
}

}  // namespace connector::storage
