/*
 * Decides whether the backup folder, its recovery subfolder and the storage client's pending and
 * manifest marker files may be trusted before anything is read from them. Every check first
 * refuses a symbolic link, then reads the status without following links and compares the owner
 * with the effective user and the mode with the group and other write bits. Each returns empty
 * success or a message for the user, and anything whose status cannot be read passes.
 */
#include "storage/backup_folder.h"

#include "patch/patch_error.h"
#include "storage/trust_rules.h"

namespace connector::storage {

namespace fs = std::filesystem;
using platform::FileType;

namespace {

// Write permission for the group and for others.
constexpr std::uint32_t SHARED_WRITE = 0022;

}  // namespace

// The recovery folder sits directly inside backup_dir.
fs::path recovery_dir(const ClientPaths& paths) { return paths.backup_dir / RECOVERY_FOLDER_NAME; }

std::expected<void, std::string> refuse_foreign_folder(const fs::path& folder, const fs::path& home,
                                                       const platform::FileSystem& fs) {
  if (auto refused = refuse_symlink(folder, fs); !refused) return refused;
  auto status = fs.status(folder, platform::FollowLinks::NO);
  // Any status failure, such as a missing folder, passes.
  if (!status) return {};
  if (status->owner != fs.effective_user())
    return std::unexpected(other_users_folder_refusal(folder, home, fs));
  // E.g. mode 0775 masks to 0020 and is refused; 0700 or 0755 masks to 0 and passes.
  if ((status->mode & SHARED_WRITE) != 0)
    return std::unexpected(patch::display_path(folder) +
                           " 不属于当前用户，或其他用户可以写入，未修改任何配置。"
                           "请检查该目录的所有者与权限（chmod 700）后重试。");
  return {};
}

std::expected<void, std::string> refuse_foreign_file(const fs::path& path,
                                                     const platform::FileSystem& fs) {
  if (auto refused = refuse_symlink(path, fs); !refused) return refused;
  auto status = fs.status(path, platform::FollowLinks::NO);
  if (!status) return {};
  const std::string shown = patch::display_path(path);
  // Type is checked before owner, so a foreign folder at this name gets the not-a-regular-file
  // message.
  if (status->type != FileType::REGULAR)
    return std::unexpected(shown +
                           " 不是普通文件，未读取也未修改任何配置。请确认来源并将它移走后重试。");
  // Root's was left by a run as root; another user's is what they planted.
  if (status->owner != fs.effective_user() && belongs_to_root(path, fs))
    return std::unexpected(shown +
                           " 属于其他用户，未读取也未修改任何配置。"
                           "请确认来源并将它的所有者改为当前用户（chown）后重试。");
  if (status->owner != fs.effective_user())
    return std::unexpected(shown +
                           " 属于其他用户，未读取也未修改任何配置。请确认来源并将它移走后重试。");
  // Others may write it: it may hold what another user put there.
  if ((status->mode & SHARED_WRITE) != 0)
    return std::unexpected(shown +
                           " 可被其他用户写入，未读取也未修改任何配置。"
                           "请确认来源并收回其他用户的写权限（chmod 600）后重试。");
  // This name is the one the restore reads: the way out keeps it and removes the other.
  if (status->links > 1)
    return std::unexpected(
        shown +
        " 另有硬链接，未读取也未修改任何配置。"
        "请删除它在别处的另一个名称（可用 find -samefile 查找），保留此文件后重试。");
  return {};
}

std::expected<void, std::string> refuse_foreign_backups(const ClientPaths& paths,
                                                        records::Client storage_client,
                                                        const platform::FileSystem& fs) {
  // Checks run as folder, recovery folder, pending marker, then manifest, and the first refusal is
  // returned.
  if (auto refused = refuse_foreign_folder(paths.backup_dir, paths.profile_dir, fs); !refused)
    return refused;
  if (auto refused = refuse_foreign_folder(recovery_dir(paths), paths.profile_dir, fs); !refused)
    return refused;
  for (MarkerFile file : {MarkerFile::PENDING, MarkerFile::MANIFEST})
    if (auto refused = refuse_foreign_file(marker_path(paths, storage_client, file), fs); !refused)
      return refused;
  return {};
}

}  // namespace connector::storage
