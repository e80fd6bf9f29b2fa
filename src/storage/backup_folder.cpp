#include "storage/backup_folder.h"

#include "patch/patch_error.h"
#include "storage/guarded_file.h"

namespace connector::storage {

namespace fs = std::filesystem;
using platform::FileType;

namespace {

// Write permission for the group and for others.
constexpr std::uint32_t SHARED_WRITE = 0022;

}  // namespace

fs::path recovery_dir(const ClientPaths& paths) { return paths.backup_dir / RECOVERY_FOLDER_NAME; }

std::expected<void, std::string> refuse_foreign_folder(const fs::path& folder,
                                                       const platform::FileSystem& fs) {
  if (auto refused = refuse_symlink(folder, fs); !refused) return refused;
  auto status = fs.status(folder, platform::FollowLinks::No);
  if (!status) return {};
  // Inside another user's folder (their home, reached through HOME) only that user can use it;
  // one left in the user's own folder is theirs to look into.
  if (status->owner != fs.effective_user()) {
    auto parent = fs.status(folder.parent_path(), platform::FollowLinks::Yes);
    if (parent && parent->owner != fs.effective_user())
      return std::unexpected(other_users_folder_refusal(folder));
  }
  if (status->owner != fs.effective_user() || (status->mode & SHARED_WRITE) != 0)
    return std::unexpected(patch::display_path(folder) +
                           " 不属于当前用户，或其他用户可以写入，未修改任何配置。"
                           "请检查该目录的所有者与权限（chmod 700）后重试。");
  return {};
}

std::expected<void, std::string> refuse_foreign_file(const fs::path& path,
                                                     const platform::FileSystem& fs) {
  auto status = fs.status(path, platform::FollowLinks::No);
  if (!status) return {};
  if (status->owner != fs.effective_user())
    return std::unexpected(
        patch::display_path(path) +
        " 不属于当前用户，未读取也未修改任何配置。请确认来源并删除该文件后重试。");
  // Others may write it, or it has another name elsewhere: it may hold what another user put there.
  if ((status->mode & SHARED_WRITE) != 0 || status->links > 1)
    return std::unexpected(
        patch::display_path(path) +
        " 可被其他用户写入，或另有硬链接，未读取也未修改任何配置。请确认来源并删除该文件后重试。");
  return {};
}

std::expected<void, std::string> refuse_foreign_backups(const ClientPaths& paths,
                                                        records::Client storage_client,
                                                        const platform::FileSystem& fs) {
  if (auto refused = refuse_foreign_folder(paths.backup_dir, fs); !refused) return refused;
  if (auto refused = refuse_foreign_folder(recovery_dir(paths), fs); !refused) return refused;
  for (MarkerFile file : {MarkerFile::Pending, MarkerFile::Manifest})
    if (auto refused = refuse_foreign_file(marker_path(paths, storage_client, file), fs); !refused)
      return refused;
  return {};
}

}  // namespace connector::storage
