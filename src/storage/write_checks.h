// The checks made before anything is created or written, for what the files already show: that
// every folder an import or a restore will make or write into can take it, and that the backup
// state lets an import begin. Preview, import and restore make them without creating anything, so
// that an operation is refused with the path and a way out before it has begun, not halfway.
#pragma once

#include <expected>
#include <filesystem>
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
//   "{} 不可写入，未修改任何配置。请先恢复该目录的写权限（chmod u+w {}）后重试。"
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

}  // namespace connector::storage
