// Whom the tool trusts with the files it reads and writes: links, owners, shared folders and
// modes, each rule with the reason it holds. The guarded reads and writes (guarded_file.h) apply
// them to every client file and to the tool's own files; the import and the restore ask them
// before anything is written. Every rule only looks at the file system. The backup files, whose
// texts a restore writes back, are held to stricter rules of their own (backup_folder.h).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "platform/file_system.h"

namespace connector::storage {

// ---- Links ----

// A link is never followed: whoever made it, not the user, chose what would be read or replaced.
// "{} 是符号链接，首版不会修改它。" when the path itself is a symbolic link, also once its "." and
// ".." are resolved, or when a ".." climbs out of a link (the link in place of {}); anything else
// (also a path that cannot be examined) passes.
[[nodiscard]] std::expected<void, std::string> refuse_symlink(
    const std::filesystem::path& path, const platform::FileSystem& fs = platform::file_system());

// The link message for the path.
std::string symlink_refusal(const std::filesystem::path& path);

// ---- Shared folders ----

// A folder everyone may write that has the sticky bit (such as /tmp). The sticky bit keeps each
// entry its maker's against everyone but the folder's owner, so only root's such folder is shared.
bool is_shared_folder(const platform::FileStatus& folder);

// ---- Owners ----

// What the tool creates is the running user's (root may create anything anywhere, and what it
// creates is root's): in another user's folder that user could no longer use it. Refuses when the
// folder that would hold a new entry at `path` (its parent, or the nearest folder above that
// exists when the parent is missing or hidden in a folder the user may not search) belongs to
// another user and is not shared. The message is other_users_folder_refusal's.
[[nodiscard]] std::expected<void, std::string> refuse_other_users_folder(
    const std::filesystem::path& path, const std::filesystem::path& home,
    const platform::FileSystem& fs = platform::file_system());

// Whoever owns a folder on the way may rename what lies below it and put their own in its place,
// so a folder of the user's own inside it is no safer than theirs. Refuses when any existing
// folder on the way to `path` belongs to a user other than root and the running user: up to the
// home folder `home` for a path inside it, up to "/" for one elsewhere. The folders that hold
// `home` are the system's and are not judged (in a rootless container they can show as the
// overflow user where the host's root owns them). The message is other_users_folder_refusal's.
[[nodiscard]] std::expected<void, std::string> refuse_other_users_on_the_way(
    const std::filesystem::path& path, const std::filesystem::path& home,
    const platform::FileSystem& fs = platform::file_system());

// A replaced file becomes the replacing user's: another user's file is not taken from them.
// Refuses a regular file at `path` (a link not followed) of another user with
// other_users_file_refusal.
[[nodiscard]] std::expected<void, std::string> refuse_other_users_file(
    const std::filesystem::path& path, const platform::FileSystem& fs = platform::file_system());

// The refusal of a folder of another user, with the way out that works where it lies. `home` is
// the home folder the tool works in (ClientPaths::profile_dir); while the running user owns it, a
// folder of another user inside it was left there by an earlier run as root, and the user takes it
// back (running the tool as its owner would not help, since the rest of the home is the user's);
// elsewhere it is left to its owner:
//   inside the running user's own home (the outermost such folder named):
//     "{} 属于其他用户，未修改任何配置。请先将该目录及其中文件的所有者改为当前用户（chown -R）
//     后重试。"
//   anywhere else, and without a home:
//     "{} 属于其他用户，未修改任何配置。请以该目录的所有者运行本工具后重试。"
std::string other_users_folder_refusal(const std::filesystem::path& folder,
                                       const std::filesystem::path& home,
                                       const platform::FileSystem& fs = platform::file_system());

// "{} 属于其他用户，未修改任何配置。请先将它的所有者改为当前用户（chown）后重试。" for the file.
std::string other_users_file_refusal(const std::filesystem::path& path);

// ---- Modes ----

// A file its owner may not write is one its owner protects, and is not replaced behind their back:
// "{} 是只读文件，未修改任何配置。如需写入，请先恢复它的写权限（chmod u+w）后重试。" for a regular
// file without its owner's write permission; anything else passes.
[[nodiscard]] std::expected<void, std::string> refuse_read_only_file(
    const std::filesystem::path& path, const platform::FileStatus& status);

// Client files hold keys: a replaced file keeps its owner's permission bits and loses those of
// group and others.
std::uint32_t owner_only_mode(std::uint32_t mode);

// ---- A file the tool will write ----

// The rules above for a write to `path` under `home`, in this order: the folder that would hold
// it, the folders on its way, the file's owner, the file's own write permission. Messages: those
// of refuse_other_users_folder, refuse_other_users_on_the_way, refuse_other_users_file and
// refuse_read_only_file.
[[nodiscard]] std::expected<void, std::string> refuse_others_or_read_only_target(
    const std::filesystem::path& path, const std::filesystem::path& home,
    const platform::FileSystem& fs = platform::file_system());

}  // namespace connector::storage
