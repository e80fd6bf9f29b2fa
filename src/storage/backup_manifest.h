// The backup manifest: for one storage client, the client files that imports changed, each with
// its text before the first of those imports and the hash of what the latest one wrote. The same
// form serves the backup manifest (<client>.backup.json) and the pending marker of an import in
// progress (<client>.pending.json). Both hold complete client texts, keys included: they stay in
// the backup folder and their contents are never shown.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "records/enums.h"
#include "storage/client_paths.h"
#include "storage/guarded_file.h"

namespace connector::storage {

inline constexpr std::uint8_t BACKUP_VERSION = 1;
inline constexpr std::size_t MAX_BACKUP_ENTRIES = 4;

// One backed-up file.
struct Entry {
  ConfigFileKind kind = ConfigFileKind::CLAUDE_SETTINGS;
  std::filesystem::path path;  // where the file was when it was recorded
  FileText before;             // its text before the first recorded import; nothing: it was created
  std::string after_hash;      // sha256_hex of the text the latest import wrote
  friend bool operator==(const Entry&, const Entry&) = default;
};

struct Backup {
  std::uint8_t version = BACKUP_VERSION;
  records::Client client = records::Client::CLAUDE;  // the storage client
  std::optional<std::uint64_t> created_at;           // seconds since the Unix epoch
  std::vector<Entry> entries;                        // in the order imports first touched them
  friend bool operator==(const Backup&, const Backup&) = default;
};

// A manifest as loaded, with the marker's complete text as read.
struct LoadedBackup {
  Backup backup;
  std::string text;
};

// "ClaudeSettings", "ClaudeDesktopConfig", ...: the kind's name in the backup files, kept as
// manifests already on disk spell it.
std::string_view config_file_kind_name(ConfigFileKind kind);
std::optional<ConfigFileKind> deserialize_file_kind(std::string_view name);

// The kinds a storage client's manifest may hold: "claude" ClaudeSettings; "codex" CodexConfig,
// CodexAuth, CodexCatalog; "claude-desktop" the four Claude Desktop files; "claude-vscode"
// ClaudeSettings and ClaudeVscode.
bool kind_allowed_for(records::Client storage_client, ConfigFileKind kind);

// One line of compact JSON, keys in the order version, client, createdAt, entries, and in each
// entry kind, path, before, after_hash; absent values as null. Nothing when a path or text is not
// valid UTF-8.
std::optional<std::string> serialize_backup(const Backup& backup);
void serialize_entry(const Entry& entry, std::string& out);

// Reads a manifest's text. Keys may come in any order and unknown keys are ignored; a known key
// given twice, a missing required key or a value of the wrong type makes it corrupt (nothing).
std::optional<Backup> parse_backup(std::string_view text);

// Same paths when their components are equal, repeated separators and "." components aside.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// Reads and validates the marker at `marker` against the operation's paths. Messages:
// read_client_file's, then "没有可恢复的配置备份。" (no file), "备份文件损坏，未修改任何配置。"
// (corrupt), "备份文件与当前工具不匹配，未修改任何配置。" (version, client, entry count or a
// kind foreign to the client), "备份包含重复文件，未修改任何配置。" (a kind twice),
// "客户端配置目录已改变，自动恢复已停止。请切回原目录后恢复。" (a recorded path moved).
[[nodiscard]] std::expected<LoadedBackup, std::string> load_backup(
    const ClientPaths& paths, records::Client storage_client, const std::filesystem::path& marker,
    const platform::FileSystem& fs = platform::file_system());

// The storage client's backup manifest loaded with load_backup (its messages), or nothing when no
// manifest is there. Only a manifest that is not there counts as none: one that merely could not
// be examined holds the earliest texts, and an import that started afresh would lose them.
[[nodiscard]] std::expected<std::optional<LoadedBackup>, std::string> load_manifest_if_present(
    const ClientPaths& paths, records::Client storage_client,
    const platform::FileSystem& fs = platform::file_system());

}  // namespace connector::storage
