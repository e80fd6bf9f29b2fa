// The import transaction: puts an import's planned file writes on disk as one unit. It records
// what it is about to do in the pending marker, backs the files' earlier texts up in the client's
// backup manifest, writes and verifies the files, and on any failure after the marker exists
// rolls them back when that is safe. The caller holds the import lock for the whole call.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/value.h"
#include "patch/config_patch.h"
#include "platform/file_system.h"
#include "records/enums.h"
#include "storage/backup_manifest.h"
#include "storage/client_paths.h"

namespace connector::storage {

// One file write planned by an import; its path is path_of_kind of the kind.
struct PlannedWrite {
  std::string new_text;
  // The text the planner read; nothing when the file did not exist. The file must still be in
  // exactly this state when it is written.
  std::optional<std::string> expected_text;
  ConfigFileKind kind = ConfigFileKind::CLAUDE_SETTINGS;
  // The values the plan put into the new text, at their paths from the document's root, as JSON:
  // what the text must hold when its file's own reader reads it back. The transaction ignores them.
  std::vector<patch::PathValue<json::Value>> planned_values = {};
};

// What an import found before it wrote, beyond the texts the pending marker keeps, so that
// rolling it back leaves every file and folder as it was, but for the backup folder and its
// "write.lock": the caller made them to take the lock before the transaction began, and they stay.
struct FoundBeforeImport {
  // The permission bits of each file to be written that existed.
  std::map<std::filesystem::path, std::uint32_t> modes;
  // The folders on the files' way that did not exist, the deepest first.
  std::vector<std::filesystem::path> missing_folders;
};

// Writes `writes` in their order (the list's order is also the manifest's). Returns whether
// anything was written: false when every new text equals its file's expected text. Every refusal
// it can return, and where the checks before it (adapter's prepare_import, for preview and import
// alike) meet it first, or why nothing could see it coming:
//   refuse_foreign_backups's                       met by refuse_foreign_backups
//   "上次导入被中断，请先点击恢复配置。"           a pending marker exists; nothing is read. Met
//                                                  by refuse_unusable_backup (and, while another
//                                                  process holds the lock, by
//                                                  refuse_running_import and by
//                                                  refuse_unusable_backup without the lock)
//   read_client_file's                             met in planning, which reads every file
//   "配置刚被其他程序修改，请关闭客户端后重试。"   a file is not what the planner read: another
//                                                  program wrote it since, unseen by any check
//   refuse_others_or_read_only_target's            met by refuse_unwritable_files
//   "无法生成配置备份：{} 不是有效的 UTF-8 路径，无法记入备份，未修改任何配置。请改用名称为
//   UTF-8 的目录后重试。"                          a file's path is not UTF-8 (shown with
//                                                  U+FFFD); met by refuse_unwritable_files
//   load_backup's                                  the manifest present; met by
//                                                  refuse_unusable_backup
//   "无法生成配置备份。", "无法生成原配置备份。"    a manifest cannot be written as JSON; met
//                                                  by refuse_oversized_backup (backup_texts)
//   "配置备份超过大小限制，未修改客户端配置。"     a manifest over 8 MiB (escaping makes it
//                                                  longer than the texts); met by
//                                                  refuse_oversized_backup (backup_texts)
//   write_private_file_atomic's, for the marker    the disk or the system failing while writing;
//                                                  a backup folder the system will not let the
//                                                  user write (append-only too) is met by
//                                                  refuse_unusable_lock
//   "{E} 已恢复导入前的文件。"                     the commit failed with E and was rolled back
//   "{E} 备份已保留，请先点击恢复配置。"           ... and could not be: the pending marker stays
// where E is commit_planned_writes's: a file written by another program during the commit, or the
// disk or the system failing; a file or folder the system would not let the user replace (its
// attributes, a mount point, a read-only file system) is met by refuse_unreplaceable_files, and
// one file planned twice by refuse_one_file_written_twice.
[[nodiscard]] std::expected<bool, std::string> run_import_transaction(
    const ClientPaths& paths, records::Client client, std::vector<PlannedWrite> writes,
    const platform::FileSystem& fs = platform::file_system());

// The refusals of the transaction that each file to be changed shows before anything is written,
// seen without writing (the preview and the import before its lock ask too): for every write that
// changes its file, in order, refuse_others_or_read_only_target's (under paths.profile_dir), then
// the UTF-8 message of run_import_transaction for the first path that is not UTF-8.
[[nodiscard]] std::expected<void, std::string> refuse_unwritable_files(
    const ClientPaths& paths, const std::vector<PlannedWrite>& writes,
    const platform::FileSystem& fs = platform::file_system());

// The texts run_import_transaction writes before the client files, for `writes` that change their
// files: the pending marker and the manifest merged with the one on disk. Messages: load_backup's
// for the manifest present, "无法生成配置备份。", "无法生成原配置备份。" and
// "配置备份超过大小限制，未修改客户端配置。".
struct BackupTexts {
  std::string pending;
  std::string manifest;
};
[[nodiscard]] std::expected<BackupTexts, std::string> backup_texts(
    const ClientPaths& paths, records::Client storage_client,
    const std::vector<PlannedWrite>& writes,
    const platform::FileSystem& fs = platform::file_system());

// The writes whose expected text is absent or differs from their new text, in order.
std::vector<PlannedWrite> drop_unchanged_writes(std::vector<PlannedWrite> writes);

// The pending marker's entry of a write: its kind and path, before = the expected text,
// after_hash = sha256_hex of the new text.
Entry backup_entry_for_write(const ClientPaths& paths, const PlannedWrite& write);

// Writes each file after checking it is still as expected, verifies them all, writes the merged
// manifest text and deletes the pending marker. Messages: "配置被其他程序修改，导入已停止。",
// "写入后的配置校验失败，正在恢复原配置。", "配置已写入，但完成标记失败；请使用恢复配置检查。"
// and those of the guarded file operations.
[[nodiscard]] std::expected<void, std::string> commit_planned_writes(
    const std::vector<PlannedWrite>& writes, const ClientPaths& paths,
    records::Client storage_client, const std::string& manifest_text,
    const std::filesystem::path& pending_marker,
    const platform::FileSystem& fs = platform::file_system());

// Puts the files of the pending marker back, when each is still either as before or as the
// import wrote it, each with its permission bits in `found` (else keeping those the import gave
// it); then removes the folders of `found` that are empty, and deletes the marker. Messages:
// "导入后配置又被修改过，自动恢复已停止，以保留你的新改动。备份仍在 .fernlark-connect 目录。",
// "恢复时检测到其他程序修改了配置，操作已停止。", "无法恢复 {}。",
// "原配置已恢复，但备份标记未清理。" and those of load_backup and the guarded file operations.
[[nodiscard]] std::expected<void, std::string> roll_back_import(
    const ClientPaths& paths, records::Client storage_client,
    const std::filesystem::path& pending_marker, const FoundBeforeImport& found = {},
    const platform::FileSystem& fs = platform::file_system());

}  // namespace connector::storage
