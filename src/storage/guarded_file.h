// Guarded access to client files and to the tool's own backup files: the trust rules
// (trust_rules.h) hold for every read and write, a file over 8 MiB is refused, a missing file is
// "absent" rather than an error, and a file is never written in place but through a synced
// temporary file moved over it. Every step goes through the platform's file-system interface, so
// tests can make any one of them fail.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "storage/trust_rules.h"

namespace connector::storage {

// The largest client file that is read, and the largest backup manifest and safety copy that are
// written: 8 MiB. A file of exactly this size is accepted.
inline constexpr std::uintmax_t MAX_CONFIG_FILE_BYTES = 8 * 1024 * 1024;

// A file's exact text, or nothing when it does not exist.
using FileText = std::optional<std::string>;

// The file's exact text (a byte-order mark kept, line ends untouched), or nothing when the file or
// a folder on its way does not exist (or a folder on its way is a file). Only a regular file is
// read, opened without following a link and without blocking. `home` is the home folder the tool
// works in (ClientPaths::profile_dir). Messages, the path in place of {}:
//   "{} 是符号链接，首版不会修改它。"              the file or its folder is a symbolic link
//   refuse_broken_link's                           a link on its way takes part in a loop
//   the messages of refuse_others_or_read_only_target under `home`
//                                                  it or a folder on its way may not be examined
//                                                  or read, and one of its rules refuses it (a
//                                                  sudo leftover gets the advice it gets where it
//                                                  can be read, a file of the user's own without
//                                                  read and write permission names both)
//   "无法读取 {}。"                                its metadata cannot be read
//   "{} 超过配置文件大小限制。"                    it is larger than MAX_CONFIG_FILE_BYTES
//   "无法读取 {}，请检查文件权限与 UTF-8 编码。"   it cannot be read, is not a regular file (a
//                                                  folder, a pipe, a device), or is not UTF-8
[[nodiscard]] std::expected<FileText, std::string> read_client_file(
    const std::filesystem::path& path, const std::filesystem::path& home,
    const platform::FileSystem& fs = platform::file_system());

// Creates the folder with its missing parents (each readable by its owner only) unless something
// is there already. Refuses a linked folder, a link on its way that leads nowhere or in a loop
// (refuse_broken_link), and a missing one whose nearest existing folder belongs to another user
// (refuse_other_users_folder without a home: "run as its owner"). A folder that another process
// made between the check and the creation is judged as the trust rules judge a folder on the way
// (the link text, refuse_folder_on_the_way without a home) before anything is made in it;
// "无法创建 {}。" when creation fails.
[[nodiscard]] std::expected<void, std::string> ensure_directory(
    const std::filesystem::path& folder, const platform::FileSystem& fs = platform::file_system());

// Replaces a client file with `text` exactly (no byte-order mark added or removed, no line-end
// conversion): a temporary file in the same folder is written, synced and renamed over the target,
// then the folder is synced. A replaced file keeps its owner's permission bits (and its group when
// the process may set it) and loses those of group and others; a new file is readable by its owner
// only. A file its owner may not write, a file of another user and a file in another user's folder
// are not written (the last guard: callers check with refuse_others_or_read_only_target first). A
// missing folder is created. Messages: the link text, those of refuse_other_users_folder (without a
// home), refuse_other_users_file and refuse_read_only_file, "配置路径无效。", "无法创建 {}。",
// "无法创建临时配置文件。", "写入临时配置失败。", those of replace_failure when the rename fails,
// and replace_file_error's when the folder cannot be synced. A failure before the rename leaves the
// target as it was and no temporary file behind.
[[nodiscard]] std::expected<void, std::string> write_file_atomic(
    const std::filesystem::path& path, std::string_view text,
    const platform::FileSystem& fs = platform::file_system());

// The same for the tool's own files (manifests, markers, safety copies), which hold complete
// client texts and keys: always readable by the owner only.
[[nodiscard]] std::expected<void, std::string> write_private_file_atomic(
    const std::filesystem::path& path, std::string_view text,
    const platform::FileSystem& fs = platform::file_system());

// The same for a file put back as it was before an import that is being undone: its earlier
// text with its earlier permission bits `mode` (those of group and others included).
[[nodiscard]] std::expected<void, std::string> put_back_file_atomic(
    const std::filesystem::path& path, std::string_view text, std::uint32_t mode,
    const platform::FileSystem& fs = platform::file_system());

// Deletes the tool's temporary files left beside `target` by a process that was killed while
// writing it. Best effort; only names the tool gives its temporary files are touched.
void remove_stale_temporaries(const std::filesystem::path& target,
                              const platform::FileSystem& fs = platform::file_system());

// The same for every temporary file of the tool in one of its own folders (the backup folder and
// the safety copies' folder), whatever file it was meant to replace.
void remove_all_stale_temporaries(const std::filesystem::path& folder,
                                  const platform::FileSystem& fs = platform::file_system());

// "无法替换 {}，请关闭占用文件的程序后重试。" for the target.
std::string replace_file_error(const std::filesystem::path& target);

// What the system keeps of an entry that stops a file from being replaced, whatever its mode and
// owner allow: the entry that has it, the fault and the way out, worded for the messages below.
struct ReplaceObstacle {
  std::filesystem::path where;
  std::string fault;    // "设有不可修改属性（immutable）"
  std::string way_out;  // "请先解除该属性（chattr -i {where}）后重试"
};

// The obstacle that the attributes of `where` show: immutable, append-only, a mount point (only
// when `where` is the file to be replaced, `is_file`), a read-only file system; nothing when none.
std::optional<ReplaceObstacle> replace_obstacle(const std::filesystem::path& where,
                                                const platform::FileAttributes& attributes,
                                                bool is_file);

// The message of a rename over `target` that failed with `error`, naming the cause the system
// gave, found in the attributes of the target and of its folder:
//   "无法替换 {target}，它设有不可修改属性（immutable）。请先解除该属性（chattr -i
//   {target}）后重试。" "无法替换
//   {target}，它设有只可追加属性（append-only）。请先解除该属性（chattr -a {target}） 后重试。"
//   "无法替换 {target}，它所在的目录 {folder} 设有不可修改属性（immutable）。请先解除该属性
//   （chattr -i {folder}）后重试。" (and the same for append-only)
//   EPERM otherwise:
//   "无法替换 {target}，系统不允许替换它。请用 lsattr 检查它和所在目录的属性后重试。"
//   EBUSY: "无法替换 {target}，它是挂载点，无法被替换。请先卸载它（umount {target}）后重试。"
//   EROFS: "无法替换 {target}，它位于只读文件系统。请先将该文件系统重新挂载为可写后重试。"
//   any other: replace_file_error's.
std::string replace_failure(const std::filesystem::path& target, int error,
                            const platform::FileSystem& fs = platform::file_system());

// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view text);

// The last modification time (links followed) in whole seconds since the Unix epoch; nothing when
// it cannot be read or lies before the epoch.
std::optional<std::uint64_t> file_modified_secs(
    const std::filesystem::path& path, const platform::FileSystem& fs = platform::file_system());

}  // namespace connector::storage
