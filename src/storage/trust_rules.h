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
#include <vector>

#include "platform/file_system.h"

namespace connector::storage {

// ---- The way to a path ----

// Whether a file-system step's errno says the path is not there: it, or a folder on its way, does
// not exist, or a part of the way is a file.
bool is_absent_error(int error);

// The nearest part of a path that is there, and the parts below it that are not.
struct NearestExisting {
  // The path itself or a folder holding it; empty when none was found.
  std::filesystem::path path;
  platform::FileStatus status;  // links followed
  // The parts passed over that are not there (is_absent_error), from the path given up.
  std::vector<std::filesystem::path> missing;
};

// Walks up from `path` (itself first) to the nearest part that is there. A part that is not there,
// or that lies in a folder the user may not search, is passed over: what decides is met further up
// (the missing part's folder, the file in the way, the folder that may not be searched). Any other
// error, or passing the top of a relative path, ends the walk with none found.
NearestExisting nearest_existing(const std::filesystem::path& path,
                                 const platform::FileSystem& fs = platform::file_system());

// One folder the system looks an entry up in on the way to a path.
struct Lookup {
  std::filesystem::path folder;  // its real path
  platform::FileStatus status;   // the folder's own
  std::filesystem::path entry;   // the real path of the entry looked up in it
};

// A path as the system resolves it, part by part.
struct PathWalk {
  // Every folder an entry is looked up in, in the order the system does it: the folders that hold
  // a link as well as those its text leads through.
  std::vector<Lookup> lookups;
  // The real path of the nearest part that is there (the path itself when it is), its status
  // (links followed) and the names below it, as they will be made ("." and ".." resolved by name:
  // the folders made are no links); `real` is empty when none was found.
  std::filesystem::path real;
  platform::FileStatus status;
  std::filesystem::path below;
  // A link on the way whose text leads to nothing, or that takes part in a loop; empty when none.
  std::filesystem::path broken_link;
  bool loop = false;
};

// Walks `path` from "/" (a relative one from the current folder) the way the system resolves it:
// a link's text is followed from the folder that holds it, ".." leaves a folder for its real
// parent. The walk stops at a part that is not there (a broken link when the part came from a
// link's text), at a folder the user may not search, at a file with parts below it, after 40
// links (a loop), and, with none found, at any other error.
PathWalk walk_path(const std::filesystem::path& path,
                   const platform::FileSystem& fs = platform::file_system());

// The real path `path` will have: the walk's real path with the names below it.
std::filesystem::path real_path_of(const PathWalk& walk);

// ---- Messages ----

// A path as the messages show it (bytes that are not UTF-8 each replaced).
std::string shown(const std::filesystem::path& path);

// ---- Links ----

// A link is never followed: whoever made it, not the user, chose what would be read or replaced.
// "{} 是符号链接，首版不会修改它。" when the path itself is a symbolic link, also once its "." and
// ".." are resolved, or when a ".." climbs out of a link (the link in place of {}); anything else
// (also a path that cannot be examined) passes.
[[nodiscard]] std::expected<void, std::string> refuse_symlink(
    const std::filesystem::path& path, const platform::FileSystem& fs = platform::file_system());

// The link message for the path.
std::string symlink_refusal(const std::filesystem::path& path);

// Nothing can be made or written behind a link that leads nowhere; whoever made it chose where.
//   "{} 是指向不存在位置的符号链接，未修改任何配置。请修正或删除该链接后重试。"
//   "{} 是循环的符号链接，未修改任何配置。请修正或删除该链接后重试。"
// for the walk's broken link; anything else passes.
[[nodiscard]] std::expected<void, std::string> refuse_broken_link(const PathWalk& walk);

// ---- Shared folders ----

// A folder everyone may write that has the sticky bit (such as /tmp). The sticky bit keeps each
// entry its maker's against everyone but the folder's owner, so only root's such folder is shared.
bool is_shared_folder(const platform::FileStatus& folder);

// Any other folder that others may write lets every user rename what lies in it. A folder its
// group may write is accepted (a user's private group with umask 002 is common).
//   "{} 可被其他用户写入，未修改任何配置。请先收回其他用户对该目录的写权限（chmod o-w {}）后重试。"
std::string writable_by_others_refusal(const std::filesystem::path& folder);

// ---- Owners ----

// What the tool creates is the running user's (root may create anything anywhere, and what it
// creates is root's): in another user's folder that user could no longer use it. Refuses when the
// folder that would hold a new entry at `path` (the nearest_existing of its parent) belongs to
// another user and is not shared. The message is other_users_folder_refusal's.
[[nodiscard]] std::expected<void, std::string> refuse_other_users_folder(
    const std::filesystem::path& path, const std::filesystem::path& home,
    const platform::FileSystem& fs = platform::file_system());

// Whoever owns a folder on the way, or may write it, may rename what lies below it and put their
// own in its place, so a folder of the user's own inside it is no safer than theirs. The folders
// judged are every folder of the path's walk_path (a link's folder as well as the folders its text
// leads to), the innermost first, each named by its real path. A folder that holds the real home
// of `home` is the system's and is not judged where the walk goes through it to the home (in a
// rootless container it can show as the overflow user); where the walk looks up anything else in
// it, it is. Refuses a broken link on the way (refuse_broken_link's message), then the first
// folder that refuse_folder_on_the_way refuses.
[[nodiscard]] std::expected<void, std::string> refuse_other_users_on_the_way(
    const std::filesystem::path& path, const std::filesystem::path& home,
    const platform::FileSystem& fs = platform::file_system());

// The rule for one folder on the way, `status` its own: refused when it belongs to a user other
// than root and the running user (other_users_folder_refusal's message) or when others may write
// it and it is not shared (writable_by_others_refusal's).
[[nodiscard]] std::expected<void, std::string> refuse_folder_on_the_way(
    const std::filesystem::path& folder, const platform::FileStatus& status,
    const std::filesystem::path& home, const platform::FileSystem& fs = platform::file_system());

// A replaced file becomes the replacing user's: another user's file is not taken from them.
// Refuses a regular file at `path` (a link not followed) of another user with
// other_users_file_refusal.
[[nodiscard]] std::expected<void, std::string> refuse_other_users_file(
    const std::filesystem::path& path, const platform::FileSystem& fs = platform::file_system());

// The refusal of a folder of another user, named by its real path, with the way out that works
// where it lies. `home` is the home folder the tool works in (ClientPaths::profile_dir). While the
// running user owns it, a folder of root's inside it was left there by an earlier run as root, and
// the user takes it back (running the tool as its owner would not help, since the rest of the home
// is the user's); a folder of another user there was put there by that user, and taking it over
// would make what they planted the user's own, so it is checked and moved away. Elsewhere it is
// left to its owner:
//   inside the running user's own home, where the folder and the folders of others holding it
//   there are all root's (the outermost named):
//     "{} 属于其他用户，未修改任何配置。请先将该目录及其中文件的所有者改为当前用户（chown -R）
//     后重试。"
//   there, when one of them is another user's (the outermost such named):
//     "{} 属于其他用户，未修改任何配置。请确认来源并将该目录移走后重试。"
//   anywhere else, and without a home:
//     "{} 属于其他用户，未修改任何配置。请以该目录的所有者运行本工具后重试。"
std::string other_users_folder_refusal(const std::filesystem::path& folder,
                                       const std::filesystem::path& home,
                                       const platform::FileSystem& fs = platform::file_system());

// The refusal of a file of another user (a link not followed): root's (left by a run as root) is
// taken back, another user's is checked and moved away, never taken over:
//   "{} 属于其他用户，未修改任何配置。请先将它的所有者改为当前用户（chown）后重试。"
//   "{} 属于其他用户，未修改任何配置。请确认来源并将它移走后重试。"
std::string other_users_file_refusal(const std::filesystem::path& path,
                                     const platform::FileSystem& fs = platform::file_system());

// Whether the entry itself (a link not followed) belongs to root.
bool belongs_to_root(const std::filesystem::path& path,
                     const platform::FileSystem& fs = platform::file_system());

// ---- Modes ----

// A file its owner may not write is one its owner protects, and is not replaced behind their back.
// For a regular file without its owner's write permission:
//   "{} 是只读文件，未修改任何配置。如需写入，请先恢复它的写权限（chmod u+w）后重试。"
//   and without the read permission too (it cannot even be read):
//   "{} 无法读写，未修改任何配置。请先恢复它的读写权限（chmod u+rw {}）后重试。"
// Anything else passes.
[[nodiscard]] std::expected<void, std::string> refuse_read_only_file(
    const std::filesystem::path& path, const platform::FileStatus& status);

// "{} 无法读写，未修改任何配置。请先恢复它的读写权限（chmod u+rw {}）后重试。" for the file.
std::string no_read_write_refusal(const std::filesystem::path& path);

// Client files hold keys: a replaced file keeps its owner's permission bits and loses those of
// group and others.
std::uint32_t owner_only_mode(std::uint32_t mode);

// ---- A file the tool will write ----

// The rules above for a write to `path` under `home`, in this order: the folder that would hold
// it, the folders on its way, the file's owner, the file's own permissions. Messages: those of
// refuse_other_users_folder, refuse_other_users_on_the_way, refuse_other_users_file and
// refuse_read_only_file.
[[nodiscard]] std::expected<void, std::string> refuse_others_or_read_only_target(
    const std::filesystem::path& path, const std::filesystem::path& home,
    const platform::FileSystem& fs = platform::file_system());

}  // namespace connector::storage
