/*
 * Builds restore points from a client's backup marker and carries out the restore they describe.
 * build_restore_point loads the pending marker, or else the manifest, and reads each backed-up
 * file's current text. From these it derives per-file modification flags and a review id
 * fingerprinting the marker and every current file. restore_client_config re-derives the point
 * twice: once before taking the import lock and once under it. It then rejects any change in the
 * review id and checks every target, after which it writes a safety copy of the current files.
 * finish_restore then writes the earlier texts back in reverse entry order, verifies them, and
 * removes the marker last.
 */
#include "restore/restore.h"

#include <chrono>

#include "json/writer.h"
#include "patch/patch_error.h"
#include "storage/backup_folder.h"
#include "storage/guarded_file.h"
#include "storage/import_lock.h"
#include "storage/write_checks.h"
#include "text/utf8.h"

namespace connector::restore {

namespace fs = std::filesystem;
using storage::ConfigFileKind;
using storage::FileText;

namespace {

// Reports whether a file was changed by something other than the import since the import ran.
bool modified_since_import(const storage::Entry& entry, const FileText& current) {
  // File gone now: it counts as modified only if it existed before the import. A file the import
  // created and that is now missing is already in its earlier state.
  if (!current) return entry.before.has_value();
  // Already back at its pre-import text, so a restore has nothing to overwrite.
  if (current == entry.before) return false;
  // Otherwise the current text is compared, by hash, with the hash recorded right after the import
  // wrote it.
  return storage::sha256_hex(*current) != entry.after_hash;
}

// The id hashes a text built from the marker's hash and each current file's hash, in entry order,
// with null for an absent file. For two entries with the second missing, the text is
// ["M",["h1",null]]. Any edit to the marker or to any file, or a change in entry order, yields a
// different id.
std::string review_id(const std::string& marker_text, const std::vector<FileText>& current) {
  std::string text = "[\"" + storage::sha256_hex(marker_text) + "\",[";
  bool first = true;
  for (const auto& hash : hash_optional_texts(current)) {
    if (!first) text += ',';
    first = false;
    text += hash ? "\"" + *hash + "\"" : "null";
  }
  text += "]]";
  return storage::sha256_hex(text);
}

// The safety copy: one line of compact JSON with the current text of every entry's file.
std::optional<std::string> recovery_record(records::Client client, std::uint64_t created_at,
                                           const std::vector<storage::Entry>& entries,
                                           const std::vector<FileText>& current) {
  // Each entry is written with its kind, path and contents at index i of current, which runs
  // parallel to entries.
  std::string out = "{\"version\":1,\"client\":";
  json::write_string(records::client_name(client), out);
  out += ",\"createdAt\":" + std::to_string(created_at) + ",\"files\":[";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // A path or content that is not valid UTF-8 gives no record at all. The caller then refuses
    // the restore before anything is written.
    if (!text::is_valid_utf8(entries[i].path.native()) ||
        (current[i] && !text::is_valid_utf8(*current[i])))
      return std::nullopt;
    if (i > 0) out += ',';
    out += "{\"kind\":";
    json::write_string(storage::config_file_kind_name(entries[i].kind), out);
    out += ",\"path\":";
    json::write_string(entries[i].path.native(), out);
    out += ",\"contents\":";
    if (current[i])
      json::write_string(*current[i], out);
    else
      out += "null";
    out += '}';
  }
  out += "]}";
  return out;
}

// Rereads one entry's file and compares it with the text the point was built from. A read error
// passes through unchanged, and a difference yields the caller's `changed` message.
std::expected<void, std::string> unchanged_since_point(const std::vector<storage::Entry>& entries,
                                                       const std::vector<FileText>& current,
                                                       std::string_view changed,
                                                       const fs::path& home,
                                                       const platform::FileSystem& fs,
                                                       std::size_t index) {
  auto now = storage::read_client_file(entries[index].path, home, fs);
  if (!now) return std::unexpected(std::move(now.error()));
  if (*now != current[index]) return std::unexpected(std::string(changed));
  return {};
}

// Anything at either marker's place, a regular file or not: a marker that is a folder or a link is
// a point that cannot be used, shown with its refusal, not the absence of one.
bool has_marker_entry(const storage::ClientPaths& paths, records::Client storage_client,
                      const platform::FileSystem& fs) {
  // Looked up without following links, so even a dangling link or a folder at a marker's place
  // counts as present.
  for (storage::MarkerFile file : {storage::MarkerFile::PENDING, storage::MarkerFile::MANIFEST})
    if (fs.status(storage::marker_path(paths, storage_client, file), platform::FollowLinks::NO))
      return true;
  return false;
}

}  // namespace

// Maps each file kind to the label shown in the restore dialog.
std::string_view restore_file_label(ConfigFileKind kind) {
  switch (kind) {
    case ConfigFileKind::CLAUDE_SETTINGS:
      return "Claude Code 的 API、模型及原有设置";
    case ConfigFileKind::CLAUDE_DESKTOP_CONFIG:
      return "Claude 桌面版原有模式与偏好";
    case ConfigFileKind::CLAUDE_THREEP_CONFIG:
      return "Claude 第三方模式设置";
    case ConfigFileKind::CLAUDE_DESKTOP_PROFILE:
      return "Claude 桌面版网关、密钥与模型";
    case ConfigFileKind::CLAUDE_DESKTOP_META:
      return "Claude 桌面版启用的网关";
    case ConfigFileKind::CLAUDE_VSCODE:
      return "VS Code 原有用户设置";
    case ConfigFileKind::CODEX_CONFIG:
      return "Codex 原有服务商、模型与设置";
    case ConfigFileKind::CODEX_AUTH:
      return "Codex 原有登录或 API 凭据";
    case ConfigFileKind::CODEX_CATALOG:
      return "Codex 模型目录";
  }
  // Reached only for a value outside the listed kinds, which gets an empty label.
  return "";
}

// Output index i matches input index i, which review_id relies on to keep the entry order.
std::vector<std::optional<std::string>> hash_optional_texts(const std::vector<FileText>& texts) {
  std::vector<std::optional<std::string>> hashes;
  hashes.reserve(texts.size());
  for (const FileText& text : texts)
    hashes.push_back(text ? std::optional(storage::sha256_hex(*text)) : std::nullopt);
  return hashes;
}

std::expected<RestoreWorkingState, std::string> build_restore_point(
    const storage::ClientPaths& paths, records::Client client,
    const storage::OperationPathsResolver& resolve, const platform::FileSystem& fs) {
  // Every later path comes from the operation's resolved paths, not from `paths` directly.
  auto operation = resolve(paths, client);
  if (!operation) return std::unexpected(std::move(operation.error()));
  const records::Client storage_client = storage::storage_client(client);
  if (auto refused = storage::refuse_foreign_backups(*operation, storage_client, fs); !refused)
    return std::unexpected(std::move(refused.error()));
  // When a pending marker exists it is restored from in preference to the manifest.
  const bool pending = storage::pending_marker_exists(*operation, storage_client);
  RestoreWorkingState state;
  state.operation = *operation;
  state.marker =
      storage::marker_path(*operation, storage_client,
                           pending ? storage::MarkerFile::PENDING : storage::MarkerFile::MANIFEST);
  auto loaded = storage::load_backup(*operation, storage_client, state.marker, fs);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  state.backup = std::move(loaded->backup);
  state.marker_text = std::move(loaded->text);

  // The current vector is filled in the same order as backup.entries. checked_restore,
  // recovery_record and finish_restore all index the two together.
  for (const storage::Entry& entry : state.backup.entries) {
    auto current = storage::read_client_file(storage::path_of_kind(*operation, entry.kind),
                                             operation->profile_dir, fs);
    if (!current) return std::unexpected(std::move(current.error()));
    // Each file row records whether the file existed before the import and whether it has been
    // changed since.
    state.point.files.push_back(records::RestoreFile{
        std::string(restore_file_label(entry.kind)), patch::display_path(entry.path),
        entry.before.has_value(), modified_since_import(entry, *current)});
    state.current.push_back(std::move(*current));
  }
  state.point.client = storage_client;
  state.point.available = true;
  state.point.pending = pending;
  // When the backup records no creation time, the marker file's modification time stands in as the
  // point's time.
  state.point.created_at = state.backup.created_at ? state.backup.created_at
                                                   : storage::file_modified_secs(state.marker, fs);
  // Computed last, from the exact marker text and file texts this point shows.
  state.point.review_id = review_id(state.marker_text, state.current);
  return state;
}

records::RestorePoint restore_point_for_client(const storage::ClientPaths& paths,
                                               records::Client client,
                                               const storage::OperationPathsResolver& resolve,
                                               const platform::FileSystem& fs) {
  records::RestorePoint point;
  point.client = storage::storage_client(client);
  // With nothing at either marker's place the point is returned with only its client set.
  if (!has_marker_entry(paths, point.client, fs)) return point;
  auto state = build_restore_point(paths, client, resolve, fs);
  // A failure still yields a point carrying the error, so the caller can show why this client
  // cannot be restored.
  if (!state) {
    point.pending = storage::pending_marker_exists(paths, client);
    point.error = std::move(state.error());
    return point;
  }
  return std::move(state->point);
}

namespace {

// The point, still as the user reviewed it, and everything its restore would be refused for before
// it writes, as the import meets it: the folder rules for each file it puts back and for the safety
// copy, which holds the keys (refuse_others_or_read_only_target under the operation's home), and
// what the system keeps of each file it puts back or removes, of the marker it removes and of each
// folder whose entries change (refuse_unwritable_folder: the clients', the backup folder and the
// safety copies').
std::expected<RestoreWorkingState, std::string> checked_restore(
    const storage::ClientPaths& paths, records::Client client, const std::string& review_id,
    bool overwrite_modified, const fs::path& safety_copy,
    const storage::OperationPathsResolver& resolve, const platform::FileSystem& fs) {
  auto state = build_restore_point(paths, client, resolve, fs);
  if (!state) return std::unexpected(std::move(state.error()));
  // A mismatch means the marker or a file differs from what the user reviewed.
  if (state->point.review_id != review_id)
    return std::unexpected("备份或当前配置已经变化，请刷新预览后再恢复。");
  // Unless overriding is requested, any file changed since the import blocks the restore.
  if (!overwrite_modified) {
    for (const records::RestoreFile& file : state->point.files)
      if (file.modified_since_import)
        return std::unexpected("导入后的配置有新改动。请确认备份当前配置后再恢复。");
  }
  const fs::path& home = state->operation.profile_dir;
  const std::vector<storage::Entry>& entries = state->backup.entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Only files that will be written back need the owner and read-only checks. A file with no
    // earlier text is removed, not written, and one already equal to its earlier text is left
    // alone.
    if (!entries[i].before || state->current[i] == entries[i].before) continue;
    if (auto refused = storage::refuse_others_or_read_only_target(entries[i].path, home, fs);
        !refused)
      return std::unexpected(std::move(refused.error()));
  }
  if (auto refused = storage::refuse_others_or_read_only_target(safety_copy, home, fs); !refused)
    return std::unexpected(std::move(refused.error()));
  // A file put back or removed changes its folder.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Files already in their earlier state are neither written nor removed, so their folders are
    // left unchecked.
    if (state->current[i] == entries[i].before) continue;
    // Only an existing file can be replaced or removed; a file to be recreated just needs a
    // writable folder.
    if (state->current[i]) {
      if (auto refused =
              storage::refuse_unreplaceable(entries[i].path, platform::FileType::REGULAR, fs);
          !refused)
        return std::unexpected(std::move(refused.error()));
    }
    if (auto refused = storage::refuse_unwritable_folder(entries[i].path.parent_path(), fs);
        !refused)
      return std::unexpected(std::move(refused.error()));
  }
  // The marker is removed at the very end, so it must be removable, and its folder writable,
  // before anything changes.
  if (auto refused = storage::refuse_unreplaceable(state->marker, platform::FileType::REGULAR, fs);
      !refused)
    return std::unexpected(std::move(refused.error()));
  for (const fs::path& folder : {state->marker.parent_path(), safety_copy.parent_path()}) {
    if (auto refused = storage::refuse_unwritable_folder(folder, fs); !refused)
      return std::unexpected(std::move(refused.error()));
  }
  return state;
}

}  // namespace

std::expected<records::RestoreResult, std::string> restore_client_config(
    const storage::ClientPaths& paths, records::Client client, const std::string& review_id,
    bool overwrite_modified, const storage::OperationPathsResolver& resolve,
    const platform::FileSystem& fs) {
  const records::Client storage_client = storage::storage_client(client);
  // A single clock reading feeds both the safety copy's name, in nanoseconds, and the record's
  // createdAt, in seconds. Negative values, from a clock set before the epoch, are clamped to 0.
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  const fs::path recovery_folder = storage::recovery_dir(paths);
  // For example, a client named c at 1700000000123456789 nanoseconds gets
  // c-1700000000123456789.json in the recovery folder.
  const fs::path safety_copy =
      recovery_folder / (std::string(records::client_name(storage_client)) + "-" +
                         std::to_string(nanos > 0 ? nanos : 0) + ".json");
  // Every refusal the files already show comes before the lock is made: a restore that has nothing
  // to put back, or could not put it all back, leaves no trace.
  auto checked =
      checked_restore(paths, client, review_id, overwrite_modified, safety_copy, resolve, fs);
  if (!checked) return std::unexpected(std::move(checked.error()));
  // Taking the lock comes only after the first check passes, so a refused restore creates nothing.
  auto lock = storage::acquire_import_lock(paths, fs);
  if (!lock) return std::unexpected(std::move(lock.error()));
  // Again under the lock: an import or restore that held it may have changed the files since.
  auto state =
      checked_restore(paths, client, review_id, overwrite_modified, safety_copy, resolve, fs);
  // The state built under the lock is the one whose texts are saved and restored.
  if (!state) return std::unexpected(std::move(state.error()));

  const std::vector<storage::Entry>& entries = state->backup.entries;
  auto record = recovery_record(storage_client, secs > 0 ? static_cast<std::uint64_t>(secs) : 0,
                                entries, state->current);
  if (!record) return std::unexpected("无法备份当前配置，未执行恢复。");
  // A record over the config size limit is refused before the safety copy is written.
  if (record->size() > storage::MAX_CONFIG_FILE_BYTES)
    return std::unexpected("当前配置备份超过大小限制，未执行恢复。");
  // Another check on the safety copy's path comes just before it is written.
  if (auto refused = storage::refuse_foreign_file(safety_copy, fs); !refused)
    return std::unexpected(std::move(refused.error()));
  if (auto written = storage::write_private_file_atomic(safety_copy, *record, fs); !written)
    return std::unexpected(std::move(written.error()));

  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Between reading the files under the lock and now, another program may have written them. Any
    // such difference stops the restore after the safety copy is saved and before any file
    // changes.
    if (auto same = unchanged_since_point(entries, state->current,
                                          "当前配置又发生变化，请关闭对应客户端并刷新预览。",
                                          state->operation.profile_dir, fs, i);
        !same)
      return std::unexpected(std::move(same.error()));
  }
  // Left by a process killed while writing; the lock is ours, so no writer of the tool owns them.
  for (const storage::Entry& entry : entries) storage::remove_stale_temporaries(entry.path, fs);
  storage::remove_all_stale_temporaries(paths.backup_dir, fs);
  storage::remove_all_stale_temporaries(recovery_folder, fs);

  // From here on a failure leaves some files possibly restored. The message therefore points at
  // the safety copy holding the pre-restore texts.
  if (auto finished = finish_restore(state->marker, state->marker_text, entries, state->current,
                                     state->operation.profile_dir, fs);
      !finished)
    return std::unexpected(finished.error() + " 恢复前的配置已保留在 " +
                           patch::display_path(safety_copy) + "。");
  // The file count reported is the number of entries, including those already in their earlier
  // state.
  return records::RestoreResult{storage_client, entries.size(), patch::display_path(safety_copy),
                                state->point.pending};
}

std::expected<void, std::string> finish_restore(const fs::path& marker,
                                                const std::string& marker_text,
                                                const std::vector<storage::Entry>& entries,
                                                const std::vector<FileText>& current,
                                                const fs::path& home,
                                                const platform::FileSystem& fs) {
  // Iterates from the last entry down to index 0; the post-decrement stops cleanly on an empty
  // list.
  for (std::size_t i = entries.size(); i-- > 0;) {
    const storage::Entry& entry = entries[i];
    // Each file is rechecked just before it is touched, so a write by another program stops the
    // loop before that file is overwritten.
    if (auto same = unchanged_since_point(
            entries, current, "恢复过程中检测到其他程序写入，操作已停止。", home, fs, i);
        !same)
      return same;
    // A file the import created is removed, and only if it exists now.
    if (!entry.before) {
      if (current[i] && !fs.remove_file(entry.path))
        return std::unexpected("无法撤回新建的配置文件。");
    } else if (current[i] != entry.before) {
      if (auto written = storage::write_file_atomic(entry.path, *entry.before, fs); !written)
        return written;
    }
  }
  // Every file is reread afterwards and must equal its earlier text exactly, absent meaning
  // absent.
  for (const storage::Entry& entry : entries) {
    auto now = storage::read_client_file(entry.path, home, fs);
    if (!now) return std::unexpected(std::move(now.error()));
    if (*now != entry.before) return std::unexpected("恢复后的配置核对失败，请关闭客户端后重试。");
  }
  // The marker must still hold the text the point was built from before it is removed.
  auto now = storage::read_client_file(marker, home, fs);
  if (!now) return std::unexpected(std::move(now.error()));
  if (*now != marker_text) return std::unexpected("恢复记录发生变化，请刷新状态。");
  // Removing the marker is the last step. Until then the marker stays, so after any earlier
  // failure this client still shows a restore point.
  if (!fs.remove_file(marker))
    return std::unexpected("原配置已写回，但恢复记录未清理，请刷新后重试。");
  return {};
}

}  // namespace connector::restore
