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
// link, is owned by another user, or may be written by its group or others:
//   "{} 不属于当前用户，或其他用户可以写入，未修改任何配置。请检查该目录的所有者与权限（chmod
//   700）后重试。"
// except that a folder of another user inside a folder of another user (the tool run as one user
// in another's home) gets the folder message of refuse_foreign_target:
//   "{} 属于其他用户，未修改任何配置。请以该目录的所有者运行本工具后重试。"
[[nodiscard]] std::expected<void, std::string> refuse_foreign_folder(
    const std::filesystem::path& folder, const platform::FileSystem& fs = platform::file_system());

// Passes a missing file. Refuses one that another user could have written, before anything is
// read from it: owned by another user,
//   "{} 不属于当前用户，未读取也未修改任何配置。请确认来源并删除该文件后重试。"
// or writable by its group or others, or with more than one name (hard link),
//   "{} 可被其他用户写入，或另有硬链接，未读取也未修改任何配置。请确认来源并删除该文件后重试。"
[[nodiscard]] std::expected<void, std::string> refuse_foreign_file(
    const std::filesystem::path& path, const platform::FileSystem& fs = platform::file_system());

// Everything of the storage client's in the backup folder: the folder, its recovery folder, the
// pending marker and the backup manifest.
[[nodiscard]] std::expected<void, std::string> refuse_foreign_backups(
    const ClientPaths& paths, records::Client storage_client,
    const platform::FileSystem& fs = platform::file_system());

}  // namespace connector::storage
