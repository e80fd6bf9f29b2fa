// The checks made before anything is created or written, for what the files already show: that
// every folder an import or a restore will make or write into can take it, that the backup state
// lets an import begin (no import interrupted or running, a backup within its size limit), that no
// file is planned twice and that the system will let each file be replaced. Preview, import and
// restore make them without creating anything, so that an operation is refused with the path and a
// way out before it has begun, not halfway.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "records/enums.h"
#include "storage/client_paths.h"
#include "storage/import_transaction.h"

namespace connector::storage {

// Refuses a folder that could not be made or written now: the nearest part of its path that
// exists (the folder itself when it does) must be a folder that the running user may write:
//   "{} 不是文件夹，未修改任何配置。请将它移走后重试。"
//   refuse_unreplaceable's messages             the system keeps the folder unchanged
//   "{} 不可写入，未修改任何配置。请先恢复该目录的写权限（chmod u+w {}）后重试。"
//   "{} 不可写入，未修改任何配置。请先恢复该目录的写入与访问权限（chmod u+wx {}）后重试。"
//                                               ... when its owner may not search it
// A path that cannot be examined passes: the write then fails with its own message.
[[nodiscard]] std::expected<void, std::string> refuse_unwritable_folder(
    const std::filesystem::path& folder, const platform::FileSystem& fs = platform::file_system());

// The folder of every write that changes its file, in order (refuse_unwritable_folder's messages).
[[nodiscard]] std::expected<void, std::string> refuse_unwritable_folders(
    const ClientPaths& paths, const std::vector<PlannedWrite>& writes,
    const platform::FileSystem& fs = platform::file_system());

// What the storage client's backup files show before an import begins: the recovery folder
// (refuse_unwritable_folder's messages), no pending marker of an interrupted import
// ("上次导入被中断，请先点击恢复配置。") and an existing backup manifest that loads for the
// current paths (load_backup's messages).
[[nodiscard]] std::expected<void, std::string> refuse_unusable_backup(
    const ClientPaths& paths, records::Client storage_client,
    const platform::FileSystem& fs = platform::file_system());

// An import of another process that is running now shows a pending marker just as an interrupted
// one does; it holds the lock, which tells them apart. Only when the storage client's pending
// marker is there, the lock of an existing "write.lock" is taken for a moment (nothing is
// created); when another process holds it: "另一个导入操作正在进行，请稍后重试。". Otherwise it
// passes, and the marker is met by refuse_unusable_backup. Not for a caller that holds the lock.
[[nodiscard]] std::expected<void, std::string> refuse_running_import(
    const ClientPaths& paths, records::Client storage_client,
    const platform::FileSystem& fs = platform::file_system());

// The setting that put the files of a kind where they are, as a refusal names it ("环境变量
// CODEX_HOME"); empty where no setting moved them from their default place.
using PlacingSetting = std::function<std::string(ConfigFileKind)>;

// Refuses a plan in which two writes are one file: the same path, or one file under two names,
// found by where the file lies whether it is there yet or not (the device and inode of the nearest
// existing part of its walk_path, then the names below it): a hard link, a link or ".." on the way,
// a bind mount. The second write would find the text of the first and stop the import halfway. With
// `setting` naming what put either file there (the first write's when both have one):
//   "{} 是本次导入要写入的两个配置文件，未修改任何配置。请将 {setting} 改为另一个目录后重试。"
//   "{} 与 {} 是同一个文件，未修改任何配置。请将 {setting} 改为另一个目录后重试。"
// and where no setting did:
//   "{} 是本次导入要写入的两个配置文件，未修改任何配置。请让两个客户端使用不同的配置目录后重试。"
//   "{} 与 {} 是同一个文件（硬链接或挂载），未修改任何配置。请删除其中一个名称或将它卸载后重试。"
// A path that cannot be examined counts as a file of its own.
[[nodiscard]] std::expected<void, std::string> refuse_one_file_written_twice(
    const ClientPaths& paths, const std::vector<PlannedWrite>& writes,
    const PlacingSetting& setting, const platform::FileSystem& fs = platform::file_system());

// The backup the transaction will write for the writes that change their files, built as it
// builds it (backup_texts), so that a manifest over the size limit is refused before anything is
// made: backup_texts's messages.
[[nodiscard]] std::expected<void, std::string> refuse_oversized_backup(
    const ClientPaths& paths, records::Client storage_client,
    const std::vector<PlannedWrite>& writes,
    const platform::FileSystem& fs = platform::file_system());

// Refuses a file that the system will not let the import replace though its mode and owner allow
// it, from the attributes the system keeps (replace_obstacle): each existing file that a write
// changes and the existing folder it lies in, then the storage client's backup manifest, which
// every import replaces, and the backup folder:
//   "{} 设有不可修改属性（immutable），未修改任何配置。请先解除该属性（chattr -i {}）后重试。"
//   "{} 设有只可追加属性（append-only），未修改任何配置。请先解除该属性（chattr -a {}）后重试。"
//   "{} 是挂载点，无法被替换，未修改任何配置。请先卸载它（umount {}）后重试。"
//   "{} 位于只读文件系统，未修改任何配置。请先将该文件系统重新挂载为可写后重试。"
// A path that cannot be examined passes: the write then fails with its own message.
[[nodiscard]] std::expected<void, std::string> refuse_unreplaceable_files(
    const ClientPaths& paths, records::Client storage_client,
    const std::vector<PlannedWrite>& writes,
    const platform::FileSystem& fs = platform::file_system());

// The same for one existing entry of the given type (a folder is no mount point to replace).
[[nodiscard]] std::expected<void, std::string> refuse_unreplaceable(
    const std::filesystem::path& where, platform::FileType type,
    const platform::FileSystem& fs = platform::file_system());

}  // namespace connector::storage
