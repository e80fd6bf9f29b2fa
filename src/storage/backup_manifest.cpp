/*
 * Turns a backup manifest into JSON text and back, and loads the one on disk only after it passes
 * every check. serialize_backup writes version, client, createdAt and entries in a fixed order and
 * refuses text that is not UTF-8. parse_backup lets the JSON reader accept the text, then rejects
 * a repeated known key and any field of the wrong type. load_backup adds checks on version,
 * client, entry count, allowed and unique kinds, and each entry's path.
 */
#include "storage/backup_manifest.h"

#include <array>
#include <initializer_list>
#include <set>

#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"
#include "text/utf8.h"

namespace connector::storage {

namespace fs = std::filesystem;

namespace {

// config_file_kind_name indexes this by the enum's value and deserialize_file_kind casts the index
// back, so the order must follow ConfigFileKind's numbering.
constexpr std::array<std::string_view, 9> KIND_NAMES = {
    "ClaudeSettings",       "ClaudeDesktopConfig", "ClaudeThreepConfig",
    "ClaudeDesktopProfile", "ClaudeDesktopMeta",   "ClaudeVscode",
    "CodexConfig",          "CodexAuth",           "CodexCatalog"};

// The JSON reader keeps the last of a repeated key, but a manifest with a known key given twice
// is corrupt. This walks text the reader has already accepted.
class DuplicateKeyScan {
 public:
  explicit DuplicateKeyScan(std::string_view text) : s_(text) {}

  // Returns false for a non-object root; parse_backup has already rejected those.
  bool found() {
    skip_space();
    if (peek() != '{') return false;
    return scan_object({"version", "client", "createdAt", "entries"}, true);
  }

 private:
  char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  void skip_space() {
    while (pos_ < s_.size() &&
           (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
      ++pos_;
  }
  // The decoded key of the string token at pos_.
  std::string string_token() {
    // pos_ must be on an opening quote; a backslash skips the escaped character, so in "a\"b" the
    // inner quote does not end the token.
    std::size_t start = pos_++;
    while (s_[pos_] != '"') pos_ += s_[pos_] == '\\' ? 2 : 1;
    ++pos_;
    // Parsing the quoted token decodes its escapes, so a key spelled with an escape still compares
    // equal to its plain form.
    auto value = json::parse(s_.substr(start, pos_ - start));
    return value && value->is_string() ? value->as_string() : std::string();
  }
  void skip_value() {
    skip_space();
    char c = peek();
    if (c == '"') {
      string_token();
    } else if (c == '{' || c == '[') {
      char close = c == '{' ? '}' : ']';
      ++pos_;
      skip_space();
      if (peek() == close) {
        ++pos_;
        return;
      }
      // An object member's key and colon are consumed before its value; the separator after each
      // value is consumed, and the closing bracket ends the loop.
      while (true) {
        if (c == '{') {
          skip_space();
          string_token();
          skip_space();
          ++pos_;  // ':'
        }
        skip_value();
        skip_space();
        if (s_[pos_++] == close) return;
      }
    } else {
      // Numbers, true, false and null run until a separator, closing bracket or whitespace.
      while (pos_ < s_.size() &&
             std::string_view(",]} \t\r\n").find(s_[pos_]) == std::string_view::npos)
        ++pos_;
    }
  }
  // True when one of `known` occurs twice in the object at pos_ (or, for the root, in an entry).
  bool scan_object(std::initializer_list<std::string_view> known, bool root) {
    // seen is per object, so the same key in two different entries is not a repeat.
    std::set<std::string> seen;
    ++pos_;
    skip_space();
    if (peek() == '}') {
      ++pos_;
      return false;
    }
    while (true) {
      skip_space();
      std::string key = string_token();
      skip_space();
      ++pos_;  // ':'
      bool is_known = false;
      for (std::string_view name : known) is_known = is_known || key == name;
      if (is_known && !seen.insert(key).second) return true;
      skip_space();
      // Only the root's entries array is descended into; any other value, nested objects included,
      // is skipped without checking its keys.
      if (root && key == "entries" && peek() == '[') {
        if (scan_entries()) return true;
      } else {
        skip_value();
      }
      skip_space();
      // Consumes the ',' or '}' after the value; only '}' ends the object.
      if (s_[pos_++] == '}') return false;
    }
  }
  bool scan_entries() {
    ++pos_;
    skip_space();
    if (peek() == ']') {
      ++pos_;
      return false;
    }
    while (true) {
      skip_space();
      if (peek() == '{') {
        // An object entry is checked against its own four keys; a non-object entry is skipped here
        // and rejected later by read_entry.
        if (scan_object({"kind", "path", "before", "after_hash"}, false)) return true;
      } else {
        skip_value();
      }
      skip_space();
      if (s_[pos_++] == ']') return false;
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

// kind, path and after_hash must be strings and kind a known name; before may be missing or null,
// both meaning no earlier text, but any other non-string rejects the entry.
std::optional<Entry> read_entry(const json::Value& value) {
  const json::Object* object = value.if_object();
  if (!object) return std::nullopt;
  const json::Value* kind = object->find("kind");
  const json::Value* path = object->find("path");
  const json::Value* before = object->find("before");
  const json::Value* after_hash = object->find("after_hash");
  if (!kind || !kind->is_string() || !path || !path->is_string() || !after_hash ||
      !after_hash->is_string())
    return std::nullopt;
  Entry entry;
  auto parsed_kind = deserialize_file_kind(kind->as_string());
  if (!parsed_kind) return std::nullopt;
  entry.kind = *parsed_kind;
  entry.path = fs::path(path->as_string());
  if (before && !before->is_null()) {
    if (!before->is_string()) return std::nullopt;
    entry.before = before->as_string();
  }
  entry.after_hash = after_hash->as_string();
  return entry;
}

// The path's components, "." and empty ones left out.
std::vector<std::string> components(const fs::path& path) {
  // E.g. "/x/./y/" and "/x/y" both give "/", "x", "y"; ".." is kept, so "x/../y" and "y" differ.
  std::vector<std::string> parts;
  for (const fs::path& part : path) {
    const std::string& name = part.native();
    if (name.empty() || name == ".") continue;
    parts.push_back(name);
  }
  return parts;
}

}  // namespace

std::string_view config_file_kind_name(ConfigFileKind kind) {
  // kind must be one of the nine enumerators, since its value indexes the array directly.
  return KIND_NAMES[static_cast<std::size_t>(kind)];
}

std::optional<ConfigFileKind> deserialize_file_kind(std::string_view name) {
  for (std::size_t i = 0; i < KIND_NAMES.size(); ++i)
    if (KIND_NAMES[i] == name) return static_cast<ConfigFileKind>(i);
  return std::nullopt;
}

// Which kinds a manifest filed under this client may hold; CLAUDE_SETTINGS is allowed for both
// CLAUDE and CLAUDE_VSCODE.
bool kind_allowed_for(records::Client storage_client, ConfigFileKind kind) {
  using K = ConfigFileKind;
  switch (storage_client) {
    case records::Client::CLAUDE:
      return kind == K::CLAUDE_SETTINGS;
    case records::Client::CODEX:
      return kind == K::CODEX_CONFIG || kind == K::CODEX_AUTH || kind == K::CODEX_CATALOG;
    case records::Client::CLAUDE_DESKTOP:
      return kind == K::CLAUDE_DESKTOP_CONFIG || kind == K::CLAUDE_THREEP_CONFIG ||
             kind == K::CLAUDE_DESKTOP_PROFILE || kind == K::CLAUDE_DESKTOP_META;
    case records::Client::CLAUDE_VSCODE:
      return kind == K::CLAUDE_SETTINGS || kind == K::CLAUDE_VSCODE;
    case records::Client::CODEX_DESKTOP:
      return false;  // filed under "codex"
  }
  return false;
}

// An absent before is written as null, which read_entry reads back as no earlier text.
void serialize_entry(const Entry& entry, std::string& out) {
  out += "{\"kind\":";
  json::write_string(config_file_kind_name(entry.kind), out);
  out += ",\"path\":";
  json::write_string(entry.path.native(), out);
  out += ",\"before\":";
  if (entry.before)
    json::write_string(*entry.before, out);
  else
    out += "null";
  out += ",\"after_hash\":";
  json::write_string(entry.after_hash, out);
  out += '}';
}

std::optional<std::string> serialize_backup(const Backup& backup) {
  // Only a reservation: 64 bytes of header plus, per entry, its path, before text and 128 bytes
  // for keys, kind and hash.
  std::size_t size = 64;
  for (const Entry& entry : backup.entries) {
    // One entry with a non-UTF-8 path, before text or hash makes the whole backup return nullopt
    // before anything is written.
    if (!text::is_valid_utf8(entry.path.native()) ||
        (entry.before && !text::is_valid_utf8(*entry.before)) ||
        !text::is_valid_utf8(entry.after_hash))
      return std::nullopt;
    size += entry.path.native().size() + (entry.before ? entry.before->size() : 0) + 128;
  }
  std::string out;
  out.reserve(size);
  out += "{\"version\":" + std::to_string(backup.version) + ",\"client\":";
  json::write_string(records::client_name(backup.client), out);
  out += ",\"createdAt\":";
  // A missing created_at is written as null, which parse_backup reads back as missing.
  out += backup.created_at ? std::to_string(*backup.created_at) : "null";
  out += ",\"entries\":[";
  for (std::size_t i = 0; i < backup.entries.size(); ++i) {
    if (i > 0) out += ',';
    serialize_entry(backup.entries[i], out);
  }
  out += "]}";
  return out;
}

std::optional<Backup> parse_backup(std::string_view text) {
  auto value = json::parse(text);
  if (!value || !value->is_object()) return std::nullopt;
  // Runs after json::parse, so the scan only meets text the reader accepted and can skip bounds
  // checks inside tokens.
  if (DuplicateKeyScan(text).found()) return std::nullopt;
  const json::Object& object = value->as_object();

  const json::Value* version = object.find("version");
  const json::Value* client = object.find("client");
  const json::Value* created_at = object.find("createdAt");
  const json::Value* entries = object.find("entries");
  if (!version || !client || !entries) return std::nullopt;
  // The version must be an unsigned integer no larger than 255 to fit uint8_t; 256 is rejected
  // rather than wrapping to 0.
  if (version->kind() != json::Kind::UNSIGNED || version->as_unsigned() > 255) return std::nullopt;
  auto parsed_client = records::read_client(*client);
  if (!parsed_client || !entries->is_array()) return std::nullopt;

  Backup backup;
  backup.version = static_cast<std::uint8_t>(version->as_unsigned());
  backup.client = *parsed_client;
  if (created_at && !created_at->is_null()) {
    if (created_at->kind() != json::Kind::UNSIGNED) return std::nullopt;
    backup.created_at = created_at->as_unsigned();
  }
  for (const json::Value& item : entries->as_array()) {
    auto entry = read_entry(item);
    // One unreadable entry rejects the whole manifest.
    if (!entry) return std::nullopt;
    backup.entries.push_back(std::move(*entry));
  }
  return backup;
}

// Only '.' parts and redundant or trailing separators are ignored; links are not resolved.
bool same_path(const fs::path& a, const fs::path& b) { return components(a) == components(b); }

std::expected<LoadedBackup, std::string> load_backup(const ClientPaths& paths,
                                                     records::Client storage_client,
                                                     const fs::path& marker,
                                                     const platform::FileSystem& fs) {
  // An error from the read is passed on; an empty result means there is nothing to restore.
  auto text = read_client_file(marker, paths.profile_dir, fs);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text) return std::unexpected("没有可恢复的配置备份。");
  auto backup = parse_backup(**text);
  if (!backup) return std::unexpected("备份文件损坏，未修改任何配置。");

  const std::string mismatch = "备份文件与当前工具不匹配，未修改任何配置。";
  // Another version or client, no entries, or more than MAX_BACKUP_ENTRIES all give the same
  // mismatch message.
  if (backup->version != BACKUP_VERSION || backup->client != storage_client ||
      backup->entries.empty() || backup->entries.size() > MAX_BACKUP_ENTRIES)
    return std::unexpected(mismatch);
  for (const Entry& entry : backup->entries)
    if (!kind_allowed_for(storage_client, entry.kind)) return std::unexpected(mismatch);

  // Each kind may appear once, and its recorded path must still be the one path_of_kind gives now,
  // so a restore writes only where that kind currently lives.
  std::set<ConfigFileKind> seen;
  for (const Entry& entry : backup->entries) {
    if (!seen.insert(entry.kind).second)
      return std::unexpected("备份包含重复文件，未修改任何配置。");
    if (!same_path(entry.path, path_of_kind(paths, entry.kind)))
      return std::unexpected("客户端配置目录已改变，自动恢复已停止。请切回原目录后恢复。");
  }
  return LoadedBackup{std::move(*backup), std::move(**text)};
}

std::expected<std::optional<LoadedBackup>, std::string> load_manifest_if_present(
    const ClientPaths& paths, records::Client storage_client, const platform::FileSystem& fs) {
  const fs::path manifest = marker_path(paths, storage_client, MarkerFile::MANIFEST);
  // This status follows links; only an absent-file error means no manifest, and any other failure
  // still goes on to load_backup.
  auto status = fs.status(manifest, platform::FollowLinks::YES);
  if (!status && is_absent_error(status.error())) return std::nullopt;
  auto loaded = load_backup(paths, storage_client, manifest, fs);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  return std::move(*loaded);
}

}  // namespace connector::storage
