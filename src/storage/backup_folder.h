// The backup folder holds complete client texts and keys, and a restore writes what it finds
// there into the user's client files. So it is trusted only while it is the user's own: another
// local user who could create or write it could plant a manifest whose earlier texts a restore
// would put back, or read the keys.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "records/enums.h"
#include "storage/client_paths.h"

namespace connector::storage {

// The subfolder of backup_dir that holds the safety copies written before each restore.
inline constexpr std::string_view RECOVERY_FOLDER_NAME = "recovery";

std::filesystem::path recovery_dir(const ClientPaths& paths);

// Passes a missing folder (the tool creates it for its owner only). Refuses a folder that is a
// link (the link message), is owned by another user (other_users_folder_refusal's messages: inside
// the running user's own home `home`, "chown -R" for root's and "move it away" for another user's;
// "run as its owner" elsewhere), or may be written by its group or others:
//   "{} 不属于当前用户，或其他用户可以写入，未修改任何配置。请检查该目录的所有者与权限（chmod
//   700）后重试。"
[[nodiscard]] std::expected<void, std::string> refuse_foreign_folder(
    const std::filesystem::path& folder, const std::filesystem::path& home,
    const platform::FileSystem& fs = platform::file_system());

// Passes a missing file. Refuses one that may not be what the tool wrote, before anything is read
// from it, each cause with its own way out:
//   a symbolic link:
//     "{} 是符号链接，首版不会修改它。"
//   a folder, a pipe, a device:
//     "{} 不是普通文件，未读取也未修改任何配置。请确认来源并将它移走后重试。"
//   owned by root (left by a run as root):
//     "{} 属于其他用户，未读取也未修改任何配置。请确认来源并将它的所有者改为当前用户（chown）
//     后重试。"
//   owned by another user:
//     "{} 属于其他用户，未读取也未修改任何配置。请确认来源并将它移走后重试。"
//   writable by its group or others:
//     "{} 可被其他用户写入，未读取也未修改任何配置。请确认来源并收回其他用户的写权限（chmod
//     600）后重试。"
//   it has another name (a hard link); this one, which the restore reads, is kept:
//     "{} 另有硬链接，未读取也未修改任何配置。请删除它在别处的另一个名称（可用 find -samefile
//     查找），保留此文件后重试。"
[[nodiscard]] std::expected<void, std::string> refuse_foreign_file(
    const std::filesystem::path& path, const platform::FileSystem& fs = platform::file_system());

// Everything of the storage client's in the backup folder: the folder, its recovery folder, the
// pending marker and the backup manifest.
[[nodiscard]] std::expected<void, std::string> refuse_foreign_backups(
    const ClientPaths& paths, records::Client storage_client,
    const platform::FileSystem& fs = platform::file_system());

}  // namespace connector::storage
