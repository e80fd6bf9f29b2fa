/*
 * Applies an import's planned writes as one unit that can be undone. run_import_transaction
 * refuses foreign backups or an unfinished import, drops writes that change nothing, checks each
 * file against the planner's text, builds the pending and merged manifest texts, and notes
 * existing modes and missing folders, all before writing the pending marker. commit_planned_writes
 * then writes and re-reads every file, saves the manifest and deletes the marker. On failure
 * roll_back_import restores files from the marker on disk, so that file is the state the two
 * share.
 */
#include "storage/import_transaction.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "patch/patch_error.h"
#include "storage/backup_folder.h"
#include "text/utf8.h"

namespace connector::storage {

namespace fs = std::filesystem;

namespace {

// Both absent, or both present and equal.
bool same_state(const FileText& a, const std::optional<std::string>& b) { return a == b; }

std::uint64_t now_secs() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A clock set before the epoch gives 0 rather than a wrapped huge unsigned value.
  return secs > 0 ? static_cast<std::uint64_t>(secs) : 0;
}

// A file already in the manifest keeps its path and earlier text and takes the new hash; a new
// file is appended.
void merge_entries(Backup& manifest, const std::vector<Entry>& entries) {
  for (const Entry& entry : entries) {
    bool found = false;
    // Matched by kind alone; a kept entry's before text is never replaced, so the manifest keeps
    // the earliest recorded text while after_hash follows the newest import.
    for (Entry& kept : manifest.entries) {
      if (kept.kind == entry.kind) {
        kept.after_hash = entry.after_hash;
        found = true;
      }
    }
    if (!found) manifest.entries.push_back(entry);
  }
}

// Looked at before anything is written; a path that cannot be examined counts as one to leave
// alone.
FoundBeforeImport look_before_writing(const ClientPaths& paths,
                                      const std::vector<PlannedWrite>& writes,
                                      const platform::FileSystem& fs) {
  FoundBeforeImport found;
  std::set<fs::path> missing;
  for (const PlannedWrite& write : writes) {
    const fs::path path = path_of_kind(paths, write.kind);
    // Only regular files get a mode recorded; for the others rollback keeps the bits the import
    // gave the file.
    if (auto status = fs.status(path, platform::FollowLinks::YES);
        status && status->type == platform::FileType::REGULAR)
      found.modes[path] = status->mode;
    // Gathered in a set, so a folder on the way to several files is listed once.
    const NearestExisting nearest = nearest_existing(path.parent_path(), fs);
    missing.insert(nearest.missing.begin(), nearest.missing.end());
  }
  // A folder's name is longer than that of any folder holding it.
  found.missing_folders.assign(missing.begin(), missing.end());
  // For example, /p/a/b (6 characters) sorts before /p/a (4), so rollback tries an emptied child
  // before its parent.
  std::sort(
      found.missing_folders.begin(), found.missing_folders.end(),
      [](const fs::path& a, const fs::path& b) { return a.native().size() > b.native().size(); });
  return found;
}

}  // namespace

std::expected<void, std::string> refuse_unwritable_files(const ClientPaths& paths,
                                                         const std::vector<PlannedWrite>& writes,
                                                         const platform::FileSystem& fs) {
  const std::vector<PlannedWrite> changed = drop_unchanged_writes(writes);
  // Every ownership and read-only check runs before any UTF-8 check, so a path failing both kinds
  // reports the first kind.
  for (const PlannedWrite& write : changed) {
    if (auto refused = refuse_others_or_read_only_target(path_of_kind(paths, write.kind),
                                                         paths.profile_dir, fs);
        !refused)
      return refused;
  }
  for (const PlannedWrite& write : changed) {
    // The manifest is JSON text: a path whose bytes are not UTF-8 cannot be recorded in it.
    const fs::path path = path_of_kind(paths, write.kind);
    if (!text::is_valid_utf8(path.native()))
      return std::unexpected("无法生成配置备份：" + patch::display_path(path) +
                             " 不是有效的 UTF-8 路径，无法记入备份，未修改任何配置。"
                             "请改用名称为 UTF-8 的目录后重试。");
  }
  return {};
}

// A write with no expected text is always kept, since an empty optional never equals a string.
std::vector<PlannedWrite> drop_unchanged_writes(std::vector<PlannedWrite> writes) {
  std::vector<PlannedWrite> kept;
  for (PlannedWrite& write : writes)
    if (write.expected_text != write.new_text) kept.push_back(std::move(write));
  return kept;
}

Entry backup_entry_for_write(const ClientPaths& paths, const PlannedWrite& write) {
  // before is the planner's text, empty for a file the import creates, which rollback then
  // deletes.
  return Entry{write.kind, path_of_kind(paths, write.kind), write.expected_text,
               sha256_hex(write.new_text)};
}

std::expected<BackupTexts, std::string> backup_texts(const ClientPaths& paths,
                                                     records::Client storage_client,
                                                     const std::vector<PlannedWrite>& writes,
                                                     const platform::FileSystem& fs) {
  const std::uint64_t now = now_secs();
  Backup pending{BACKUP_VERSION, storage_client, now, {}};
  for (const PlannedWrite& write : writes)
    pending.entries.push_back(backup_entry_for_write(paths, write));

  Backup manifest{BACKUP_VERSION, storage_client, now, {}};
  auto existing = load_manifest_if_present(paths, storage_client, fs);
  if (!existing) return std::unexpected(std::move(existing.error()));
  if (*existing) {
    manifest = std::move((*existing)->backup);
    // A manifest with no created_at takes its file's modification time.
    if (!manifest.created_at)
      manifest.created_at =
          file_modified_secs(marker_path(paths, storage_client, MarkerFile::MANIFEST), fs);
  }
  merge_entries(manifest, pending.entries);

  auto pending_text = serialize_backup(pending);
  if (!pending_text) return std::unexpected("无法生成配置备份。");
  auto manifest_text = serialize_backup(manifest);
  if (!manifest_text) return std::unexpected("无法生成原配置备份。");
  // Measured on the serialized text, which JSON escaping makes longer than the file texts it
  // holds.
  if (pending_text->size() > MAX_CONFIG_FILE_BYTES || manifest_text->size() > MAX_CONFIG_FILE_BYTES)
    return std::unexpected("配置备份超过大小限制，未修改客户端配置。");
  return BackupTexts{std::move(*pending_text), std::move(*manifest_text)};
}

std::expected<bool, std::string> run_import_transaction(const ClientPaths& paths,
                                                        records::Client client,
                                                        std::vector<PlannedWrite> writes,
                                                        const platform::FileSystem& fs) {
  const records::Client storage = storage_client(client);
  if (auto refused = refuse_foreign_backups(paths, storage, fs); !refused)
    return std::unexpected(std::move(refused.error()));
  // A new pending marker would overwrite the only record for rolling back the interrupted import.
  if (pending_marker_exists(paths, storage))
    return std::unexpected("上次导入被中断，请先点击恢复配置。");

  writes = drop_unchanged_writes(std::move(writes));
  if (writes.empty()) return false;

  for (const PlannedWrite& write : writes) {
    auto current = read_client_file(path_of_kind(paths, write.kind), paths.profile_dir, fs);
    if (!current) return std::unexpected(std::move(current.error()));
    // Checked before the marker exists, so a mismatch leaves nothing to roll back.
    if (!same_state(*current, write.expected_text))
      return std::unexpected("配置刚被其他程序修改，请关闭客户端后重试。");
  }
  if (auto refused = refuse_unwritable_files(paths, writes, fs); !refused)
    return std::unexpected(std::move(refused.error()));

  auto texts = backup_texts(paths, storage, writes, fs);
  if (!texts) return std::unexpected(std::move(texts.error()));

  // Taken before anything is written, so it records the state rollback should return to.
  const FoundBeforeImport found = look_before_writing(paths, writes, fs);
  const fs::path pending_path = marker_path(paths, storage, MarkerFile::PENDING);
  // Written before any client file, so a failure past this point always has a record to roll back
  // from; if it fails, no client file has been touched.
  if (auto written = write_private_file_atomic(pending_path, texts->pending, fs); !written)
    return std::unexpected(std::move(written.error()));
  // Left by a process killed while writing; the lock is ours, so no writer of the tool owns them.
  for (const PlannedWrite& write : writes)
    remove_stale_temporaries(path_of_kind(paths, write.kind), fs);
  remove_all_stale_temporaries(paths.backup_dir, fs);

  auto committed = commit_planned_writes(writes, paths, storage, texts->manifest, pending_path, fs);
  if (committed) return true;
  // Rollback reads its entries back from the marker on disk, not from writes.
  if (roll_back_import(paths, storage, pending_path, found, fs))
    return std::unexpected(committed.error() + " 已恢复导入前的文件。");
  // The marker stays, so the pending check above refuses further imports until the user restores.
  return std::unexpected(committed.error() + " 备份已保留，请先点击恢复配置。");
}

std::expected<void, std::string> commit_planned_writes(const std::vector<PlannedWrite>& writes,
                                                       const ClientPaths& paths,
                                                       records::Client storage_client,
                                                       const std::string& manifest_text,
                                                       const fs::path& pending_marker,
                                                       const platform::FileSystem& fs) {
  // Each file is re-read just before its write, so a change made since planning stops the loop;
  // files already written are left for rollback.
  for (const PlannedWrite& write : writes) {
    const fs::path path = path_of_kind(paths, write.kind);
    auto current = read_client_file(path, paths.profile_dir, fs);
    if (!current) return std::unexpected(std::move(current.error()));
    if (!same_state(*current, write.expected_text))
      return std::unexpected("配置被其他程序修改，导入已停止。");
    if (auto written = write_file_atomic(path, write.new_text, fs); !written) return written;
  }
  // A second pass after all writes also catches a file changed by another program after its own
  // write.
  for (const PlannedWrite& write : writes) {
    auto current = read_client_file(path_of_kind(paths, write.kind), paths.profile_dir, fs);
    if (!current) return std::unexpected(std::move(current.error()));
    if (*current != write.new_text)
      return std::unexpected("写入后的配置校验失败，正在恢复原配置。");
  }
  // Written only after every file checks out, so a failed commit leaves the manifest on disk
  // unchanged.
  if (auto written = write_private_file_atomic(
          marker_path(paths, storage_client, MarkerFile::MANIFEST), manifest_text, fs);
      !written)
    return written;
  // Deleting the marker is what marks the commit complete.
  if (!fs.remove_file(pending_marker))
    return std::unexpected("配置已写入，但完成标记失败；请使用恢复配置检查。");
  return {};
}

std::expected<void, std::string> roll_back_import(const ClientPaths& paths,
                                                  records::Client storage_client,
                                                  const fs::path& pending_marker,
                                                  const FoundBeforeImport& found,
                                                  const platform::FileSystem& fs) {
  auto loaded = load_backup(paths, storage_client, pending_marker, fs);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  const std::vector<Entry>& entries = loaded->backup.entries;

  // Every entry is checked before any file is restored, so a file the user changed after the
  // import stops the rollback with nothing put back.
  for (const Entry& entry : entries) {
    auto current = read_client_file(entry.path, paths.profile_dir, fs);
    if (!current) return std::unexpected(std::move(current.error()));
    // Restorable if still as before, or holding exactly the text the import wrote, recognized by
    // after_hash.
    bool safe = same_state(*current, entry.before) ||
                (*current && sha256_hex(**current) == entry.after_hash);
    if (!safe)
      return std::unexpected(
          "导入后配置又被修改过，自动恢复已停止，以保留你的新改动。备份仍在 .fernlark-connect "
          "目录。");
  }
  // Reverse write order; each file is read again, since it may have changed since the first loop.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    auto current = read_client_file(it->path, paths.profile_dir, fs);
    if (!current) return std::unexpected(std::move(current.error()));
    // Already as before: a file the commit never reached, e.g. the third of three when writing the
    // second failed.
    if (same_state(*current, it->before)) continue;
    if (!*current || sha256_hex(**current) != it->after_hash)
      return std::unexpected("恢复时检测到其他程序修改了配置，操作已停止。");
    // No before text means the import created the file, so restoring it means deleting it.
    if (!it->before) {
      if (!fs.remove_file(it->path))
        return std::unexpected("无法恢复 " + patch::display_path(it->path) + "。");
    } else if (auto mode = found.modes.find(it->path); mode != found.modes.end()) {
      // An existing file goes back with the permission bits it had before the import.
      if (auto written = put_back_file_atomic(it->path, *it->before, mode->second, fs); !written)
        return written;
    } else if (auto written = write_file_atomic(it->path, *it->before, fs); !written) {
      return written;
    }
  }
  // Only an empty folder goes: anything in it now was put there by someone else.
  for (const fs::path& folder : found.missing_folders) (void)fs.remove_directory(folder);
  // The marker goes last, so any earlier failure leaves it for a later restore.
  if (!fs.remove_file(pending_marker)) return std::unexpected("原配置已恢复，但备份标记未清理。");
  return {};
}

}  // namespace connector::storage
