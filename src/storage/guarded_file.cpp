/*
 * Implements guarded reads and atomic writes. read_client_file refuses links on the file and its
 * folder, then checks status, size and type before reading with a size cap and checking UTF-8,
 * turning each errno into a message. The three writers share replace_file: trust checks, folder
 * creation, then a synced temporary file beside the target that is renamed over it, and a sync of
 * the folder. Temporary names are built from the target's name, which lets the two clean-up
 * functions find leftovers. replace_failure explains a failed rename by the attributes of the
 * target or its folder.
 */
#include "storage/guarded_file.h"

#include <openssl/evp.h>

#include <cerrno>

#include "text/ascii.h"
#include "text/utf8.h"

namespace connector::storage {

namespace fs = std::filesystem;
using platform::FileType;

namespace {

// Temporary files are named "." + target name + this + six random characters.
constexpr std::string_view TEMPORARY_INFIX = ".connect-tmp.";
// Matching relies on this fixed length. For a target settings.json the prefix
// ".settings.json.connect-tmp." has 27 characters, so a temporary name has 33.
constexpr std::size_t TEMPORARY_RANDOM_CHARS = 6;

std::string size_refusal(const fs::path& path) { return shown(path) + " 超过配置文件大小限制。"; }
std::string unreadable(const fs::path& path) {
  return "无法读取 " + shown(path) + "，请检查文件权限与 UTF-8 编码。";
}

// A file the user may not read because it, or a folder on its way, belongs to another user (often
// left by a run with sudo) gets the way out it would get if it could be read.
std::string unreadable_because_of_owners(const fs::path& path, const fs::path& home,
                                         const platform::FileSystem& fs, std::string otherwise) {
  // The owner and permission rules give a more specific message when they refuse; otherwise the
  // generic `otherwise` message stands.
  if (auto refused = refuse_others_or_read_only_target(path, home, fs); !refused)
    return refused.error();
  return otherwise;
}

std::string temporary_prefix(const fs::path& target) {
  // Built from the file name alone, so a target and its leftovers share a prefix wherever the
  // folder is.
  return "." + target.filename().string() + std::string(TEMPORARY_INFIX);
}

// KEEP_TARGET passes the target's status to create_temporary so the new file starts with the old
// permissions; OWNER_ONLY passes none.
enum class Permissions { KEEP_TARGET, OWNER_ONLY };

// `earlier_mode`, with KEEP_TARGET, takes the place of the target's own permission bits.
std::expected<void, std::string> replace_file(const fs::path& target, std::string_view text,
                                              Permissions permissions,
                                              const platform::FileSystem& fs,
                                              std::optional<std::uint32_t> earlier_mode = {}) {
  // Every refusal runs before ensure_directory, so nothing is created for a target that would be
  // refused.
  if (auto refused = refuse_symlink(target, fs); !refused) return refused;
  fs::path folder = target.parent_path();
  // A bare file name such as "settings.json" has no parent folder, and a path ending in a
  // separator has no file name; both are refused.
  if (folder.empty() || !target.has_filename()) return std::unexpected("配置路径无效。");
  if (auto refused = refuse_symlink(folder, fs); !refused) return refused;
  if (auto refused = refuse_other_users_folder(target, {}, fs); !refused) return refused;
  if (auto refused = refuse_other_users_file(target, fs); !refused) return refused;
  if (auto made = ensure_directory(folder, fs); !made) return made;

  std::optional<platform::FileStatus> existing;
  if (permissions == Permissions::KEEP_TARGET) {
    // If the status cannot be read or the target is not a regular file, `existing` stays empty and
    // the file is created as if new.
    auto status = fs.status(target, platform::FollowLinks::YES);
    if (status && status->type == FileType::REGULAR) {
      if (auto refused = refuse_read_only_file(target, *status); !refused) return refused;
      existing = *status;
      // put_back_file_atomic's recorded mode replaces the bits whole; otherwise owner_only_mode
      // reduces the target's own bits.
      existing->mode = earlier_mode ? *earlier_mode : owner_only_mode(status->mode);
    }
  }
  // The status is applied when the temporary file is created, before any text is written to it.
  auto temporary =
      fs.create_temporary(folder, temporary_prefix(target), existing ? &*existing : nullptr);
  if (!temporary) return std::unexpected("无法创建临时配置文件。");
  // A failed write skips the sync. Either failure discards the temporary file, so the target is
  // untouched and nothing is left behind.
  if (!fs.write_temporary(*temporary, text) || !fs.sync_temporary(*temporary)) {
    fs.discard_temporary(*temporary);
    return std::unexpected("写入临时配置失败。");
  }
  // The rename is the only step that changes the target. If it fails the temporary file is
  // discarded and the errno is explained.
  if (auto renamed = fs.rename_temporary(*temporary, target); !renamed) {
    fs.discard_temporary(*temporary);
    return std::unexpected(replace_failure(target, renamed.error(), fs));
  }
  // Without this the new name may not survive a power cut, though the data would.
  if (!fs.sync_directory(folder)) return std::unexpected(replace_file_error(target));
  // Runs only after success. The file just renamed no longer has a temporary name, so only
  // leftovers from earlier runs match.
  remove_stale_temporaries(target, fs);
  return {};
}

}  // namespace

std::expected<FileText, std::string> read_client_file(const fs::path& path, const fs::path& home,
                                                      const platform::FileSystem& fs) {
  // The file and its own folder are checked for links before any status call; the status call
  // below follows links.
  if (auto refused = refuse_symlink(path, fs); !refused) return std::unexpected(refused.error());
  if (path.has_parent_path()) {
    if (auto refused = refuse_symlink(path.parent_path(), fs); !refused)
      return std::unexpected(refused.error());
  }
  auto status = fs.status(path, platform::FollowLinks::YES);
  if (!status) {
    // A missing file or folder is an empty FileText, not an error.
    if (is_absent_error(status.error())) return FileText();
    std::string refusal = "无法读取 " + shown(path) + "。";
    // ELOOP means a link loop further up the path; refuse_broken_link names it when it can, and
    // otherwise the generic message is returned.
    if (status.error() == ELOOP) {
      if (auto refused = refuse_broken_link(walk_path(path, fs)); !refused)
        return std::unexpected(refused.error());
    }
    if (status.error() == EACCES)
      return std::unexpected(unreadable_because_of_owners(path, home, fs, std::move(refusal)));
    return std::unexpected(std::move(refusal));
  }
  // Size is checked before type. A file of exactly MAX_CONFIG_FILE_BYTES passes.
  if (status->size > MAX_CONFIG_FILE_BYTES) return std::unexpected(size_refusal(path));
  // Refused before opening: a pipe or a device could block or answer endlessly.
  if (status->type != FileType::REGULAR) return std::unexpected(unreadable(path));

  // The cap is passed again because the file may have grown since it was examined; EFBIG below
  // reports that.
  auto bytes = fs.read_file(path, MAX_CONFIG_FILE_BYTES);
  if (!bytes) {
    // The entry was swapped for a link, removed or grown since it was examined.
    if (bytes.error() == ELOOP) return std::unexpected(symlink_refusal(path));
    if (is_absent_error(bytes.error())) return FileText();
    if (bytes.error() == EFBIG) return std::unexpected(size_refusal(path));
    if (bytes.error() == EACCES)
      return std::unexpected(unreadable_because_of_owners(path, home, fs, unreadable(path)));
    return std::unexpected(unreadable(path));
  }
  // A byte-order mark is valid UTF-8 and is kept in the text.
  if (!text::is_valid_utf8(*bytes)) return std::unexpected(unreadable(path));
  return FileText(std::move(*bytes));
}

std::expected<void, std::string> ensure_directory(const fs::path& folder,
                                                  const platform::FileSystem& fs) {
  if (auto refused = refuse_symlink(folder, fs); !refused) return refused;
  // The nearest existing ancestor and the missing folders below it decide everything that follows.
  const NearestExisting nearest = nearest_existing(folder, fs);
  // An existing folder is accepted without further checks.
  if (!nearest.path.empty() && nearest.path == folder) return {};
  if (auto refused = refuse_broken_link(walk_path(folder, fs)); !refused) return refused;
  if (auto refused = refuse_other_users_folder(folder, {}, fs); !refused) return refused;
  // Below a file, or in a folder the user may not search, nothing can be made.
  if (nearest.path.empty() || nearest.status.type != FileType::DIRECTORY || nearest.missing.empty())
    return std::unexpected("无法创建 " + shown(folder) + "。");
  // The list is walked from its end to its start. create_directory makes one level only, so a
  // folder's parent must exist by the time it is reached.
  for (auto it = nearest.missing.rbegin(); it != nearest.missing.rend(); ++it) {
    auto made = fs.create_directory(*it);
    if (made) continue;
    // Only EEXIST is tolerated; any other error stops creation.
    if (made.error() != EEXIST) return std::unexpected("无法创建 " + shown(folder) + "。");
    // Made by someone else since it was found missing: judged as a folder the tool did not make.
    if (auto refused = refuse_symlink(*it, fs); !refused) return refused;
    auto found = fs.status(*it, platform::FollowLinks::NO);
    if (!found || found->type != FileType::DIRECTORY)
      return std::unexpected("无法创建 " + shown(folder) + "。");
    if (auto refused = refuse_folder_on_the_way(*it, *found, {}, fs); !refused) return refused;
  }
  return {};
}

std::expected<void, std::string> write_file_atomic(const fs::path& path, std::string_view text,
                                                   const platform::FileSystem& fs) {
  return replace_file(path, text, Permissions::KEEP_TARGET, fs);
}

std::expected<void, std::string> write_private_file_atomic(const fs::path& path,
                                                           std::string_view text,
                                                           const platform::FileSystem& fs) {
  return replace_file(path, text, Permissions::OWNER_ONLY, fs);
}

std::expected<void, std::string> put_back_file_atomic(const fs::path& path, std::string_view text,
                                                      std::uint32_t mode,
                                                      const platform::FileSystem& fs) {
  return replace_file(path, text, Permissions::KEEP_TARGET, fs, mode);
}

namespace {

template <typename Match>
void remove_temporaries_matching(const fs::path& folder, Match match,
                                 const platform::FileSystem& fs) {
  // An empty folder comes from a target with no parent folder; nothing is listed.
  if (folder.empty()) return;
  auto names = fs.list_directory(folder);
  if (!names) return;
  for (const std::string& name : *names) {
    if (!match(name)) continue;
    auto status = fs.status(folder / name, platform::FollowLinks::NO);
    // Entries are examined without following links, so only regular files are deleted; a link or
    // folder with a matching name is left alone. Failed removals are ignored.
    if (status && status->type == FileType::REGULAR) (void)fs.remove_file(folder / name);
  }
}

}  // namespace

void remove_stale_temporaries(const fs::path& target, const platform::FileSystem& fs) {
  const std::string prefix = temporary_prefix(target);
  remove_temporaries_matching(
      target.parent_path(),
      [&](const std::string& name) {
        // The exact length stops a longer name that merely shares the prefix from being removed.
        return name.size() == prefix.size() + TEMPORARY_RANDOM_CHARS && name.starts_with(prefix);
      },
      fs);
}

void remove_all_stale_temporaries(const fs::path& folder, const platform::FileSystem& fs) {
  // The infix plus the random characters: 13 + 6 = 19.
  const std::size_t tail = TEMPORARY_INFIX.size() + TEMPORARY_RANDOM_CHARS;
  remove_temporaries_matching(
      folder,
      [&](const std::string& name) {
        // At least 21 characters, so at least one character sits between the leading dot and the
        // infix, as in ".a.connect-tmp." followed by six characters.
        return name.size() > tail + 1 && name.front() == '.' &&
               std::string_view(name).substr(name.size() - tail, TEMPORARY_INFIX.size()) ==
                   TEMPORARY_INFIX;
      },
      fs);
}

// Used for renames with no known cause and for a folder sync that fails.
std::string replace_file_error(const fs::path& target) {
  return "无法替换 " + shown(target) + "，请关闭占用文件的程序后重试。";
}

namespace {

std::optional<ReplaceObstacle> flag_obstacle(const fs::path& where,
                                             const platform::FileAttributes& attributes) {
  // Immutable is checked first, so an entry with both flags is reported as immutable.
  if (attributes.immutable)
    return ReplaceObstacle{where, "设有不可修改属性（immutable）",
                           "请先解除该属性（chattr -i " + shown(where) + "）后重试"};
  if (attributes.append_only)
    return ReplaceObstacle{where, "设有只可追加属性（append-only）",
                           "请先解除该属性（chattr -a " + shown(where) + "）后重试"};
  return std::nullopt;
}

ReplaceObstacle mount_point_obstacle(const fs::path& where) {
  return {where, "是挂载点，无法被替换", "请先卸载它（umount " + shown(where) + "）后重试"};
}

ReplaceObstacle read_only_obstacle(const fs::path& where) {
  return {where, "位于只读文件系统", "请先将该文件系统重新挂载为可写后重试"};
}

}  // namespace

std::optional<ReplaceObstacle> replace_obstacle(const fs::path& where,
                                                const platform::FileAttributes& attributes,
                                                bool is_file) {
  if (auto flag = flag_obstacle(where, attributes)) return flag;
  // A mount point is an obstacle only for the file being replaced, not for its folder.
  if (is_file && attributes.mount_point) return mount_point_obstacle(where);
  if (attributes.read_only_file_system) return read_only_obstacle(where);
  return std::nullopt;
}

std::string replace_failure(const fs::path& target, int error, const platform::FileSystem& fs) {
  std::optional<ReplaceObstacle> found;
  // EBUSY and EROFS are explained without reading any attributes.
  if (error == EBUSY) {
    found = mount_point_obstacle(target);
  } else if (error == EROFS) {
    found = read_only_obstacle(target);
  } else if (error == EPERM) {
    // The rename is refused by a flag of the file replaced or of the folder whose entry changes.
    for (const fs::path& where : {target, target.parent_path()}) {
      auto attributes = fs.attributes(where);
      // An entry whose attributes cannot be read is skipped. The target is checked before its
      // folder, so a flag on both is reported on the target.
      if (attributes && (found = flag_obstacle(where, *attributes))) break;
    }
    if (!found)
      return "无法替换 " + shown(target) +
             "，系统不允许替换它。请用 lsattr 检查它和所在目录的属性后重试。";
  } else {
    return replace_file_error(target);
  }
  // For example, with an immutable folder /a the message reads "cannot replace {target}, its
  // folder /a" followed by that folder's fault and its way out.
  const std::string subject =
      found->where == target ? "它" : "它所在的目录 " + shown(found->where) + " ";
  return "无法替换 " + shown(target) + "，" + subject + found->fault + "。" + found->way_out + "。";
}

std::string sha256_hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // For SHA-256 `length` is 32, so the result has 64 digits.
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i)
    text::append_hex_byte(hex, digest[i], text::HexCase::LOWER);
  return hex;
}

std::optional<std::uint64_t> file_modified_secs(const fs::path& path,
                                                const platform::FileSystem& fs) {
  auto status = fs.status(path, platform::FollowLinks::YES);
  // A negative time, one before the epoch, gives nothing rather than wrapping around in the cast.
  if (!status || status->modified_secs < 0) return std::nullopt;
  return static_cast<std::uint64_t>(status->modified_secs);
}

}  // namespace connector::storage
