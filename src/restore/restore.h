// Restore: what a restore of one client would put back (its restore point, with a fingerprint of
// exactly what the user saw), and the restore itself, which saves a safety copy of the current
// files first and removes the marker it restored from last.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "records/records.h"
#include "storage/backup_manifest.h"
#include "storage/client_paths.h"
#include "storage/operation_paths.h"

namespace connector::restore {

// The label the restore dialog shows for each kind of file.
std::string_view restore_file_label(storage::ConfigFileKind kind);

// One restore point while a restore runs.
struct RestoreWorkingState {
  storage::ClientPaths operation;  // the operation's paths the point was built under
  storage::Backup backup;
  records::RestorePoint point;
  std::filesystem::path marker;
  std::string marker_text;
  std::vector<storage::FileText> current;  // each entry's file as read for the point
};

// The point of the storage client's pending marker when there is one, else of its backup
// manifest, under the operation's paths from `resolve`. Messages: those of the resolution,
// refuse_foreign_backups, load_backup and read_client_file.
[[nodiscard]] std::expected<RestoreWorkingState, std::string> build_restore_point(
    const storage::ClientPaths& paths, records::Client client,
    const storage::OperationPathsResolver& resolve,
    const platform::FileSystem& fs = platform::file_system());

// Never fails: a client with nothing at either marker's place is not available; a failure (also a
// marker that is a folder or a link) is the point's error.
records::RestorePoint restore_point_for_client(
    const storage::ClientPaths& paths, records::Client client,
    const storage::OperationPathsResolver& resolve,
    const platform::FileSystem& fs = platform::file_system());

// sha256_hex of each text, absent staying absent.
std::vector<std::optional<std::string>> hash_optional_texts(
    const std::vector<storage::FileText>& texts);

// Restores one client when its point still has `review_id`. Everything below that the files
// already show is met before the import lock is taken (so a refused restore makes nothing, not even
// the backup folder), and again under it. Messages:
// "备份或当前配置已经变化，请刷新预览后再恢复。",
// "导入后的配置有新改动。请确认备份当前配置后再恢复。", "无法备份当前配置，未执行恢复。",
// "当前配置备份超过大小限制，未执行恢复。", "当前配置又发生变化，请关闭对应客户端并刷新预览。",
// "{E} 恢复前的配置已保留在 {safety copy}。" around a failure E of finish_restore, and those of the
// lock, the point and the checks made, as the import makes them, before the safety copy, the first
// write: refuse_others_or_read_only_target under the operation's home for each file to write back
// and for the safety copy, refuse_unreplaceable for each existing file to put back or remove and
// for the marker it removes, refuse_unwritable_folder (append-only too) for the folder of each,
// the backup folder and the safety copy's. After them only another program writing in between, or
// the disk or the system failing, stops the restore.
[[nodiscard]] std::expected<records::RestoreResult, std::string> restore_client_config(
    const storage::ClientPaths& paths, records::Client client, const std::string& review_id,
    bool overwrite_modified, const storage::OperationPathsResolver& resolve,
    const platform::FileSystem& fs = platform::file_system());

// Writes the earlier texts back (entries in reverse order), verifies them, and deletes the marker
// when it is still the text the point was built from; `home` is the operation's home folder, as
// for read_client_file. Messages:
// "恢复过程中检测到其他程序写入，操作已停止。", "无法撤回新建的配置文件。",
// "恢复后的配置核对失败，请关闭客户端后重试。", "原配置已写回，但恢复记录未清理，请刷新后重试。",
// "恢复记录发生变化，请刷新状态。" and those of the file operations.
[[nodiscard]] std::expected<void, std::string> finish_restore(
    const std::filesystem::path& marker, const std::string& marker_text,
    const std::vector<storage::Entry>& entries, const std::vector<storage::FileText>& current,
    const std::filesystem::path& home, const platform::FileSystem& fs = platform::file_system());

}  // namespace connector::restore
