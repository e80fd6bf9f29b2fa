/*
 * Checks, without creating anything, whether the backup folder and its lock file could be used,
 * then creates the folder when missing and takes a non-blocking exclusive lock on the file.
 * acquire_import_lock runs refuse_unusable_lock once before touching disk and again after making
 * the folder, because the lock file's own checks only run once the folder exists. The guard it
 * returns owns the descriptor and closes it when destroyed.
 */
#include "storage/import_lock.h"

#include "storage/backup_folder.h"
#include "storage/guarded_file.h"
#include "storage/trust_rules.h"
#include "storage/write_checks.h"

namespace connector::storage {

std::expected<void, std::string> refuse_unusable_lock(const ClientPaths& paths,
                                                      const platform::FileSystem& fs) {
  if (auto refused = refuse_foreign_folder(paths.backup_dir, paths.profile_dir, fs); !refused)
    return refused;
  // With no folder there can be no lock file yet, so only the place the folder would be made in
  // and whether it could be written are checked.
  if (!fs.status(paths.backup_dir, platform::FollowLinks::YES)) {
    if (auto refused = refuse_others_or_read_only_target(paths.backup_dir, paths.profile_dir, fs);
        !refused)
      return refused;
    return refuse_unwritable_folder(paths.backup_dir, fs);
  }
  const std::filesystem::path lock_path = paths.backup_dir / IMPORT_LOCK_FILE_NAME;
  if (auto refused = refuse_symlink(lock_path, fs); !refused) return refused;
  // Left by an earlier run as root: opening it would fail with no way out.
  auto status = fs.status(lock_path, platform::FollowLinks::NO);
  if (status && status->owner != fs.effective_user())
    return std::unexpected(other_users_file_refusal(lock_path, fs));
  // Comes after the owner test, so a lock file owned by another user gets that message rather than
  // a folder one.
  if (auto refused = refuse_unwritable_folder(paths.backup_dir, fs); !refused) return refused;
  if (!status) return {};
  if (status->type != platform::FileType::REGULAR)
    return std::unexpected(shown(lock_path) + " 不是普通文件，未修改任何配置。请将它移走后重试。");
  // An append-only file may not be opened for writing, though its mode allows it.
  auto attributes = fs.attributes(lock_path);
  if (!fs.allows(lock_path, platform::Access::READ_WRITE) ||
      (attributes && attributes->append_only)) {
    // Tried first, so a file the system keeps unchanged gets that more specific message instead of
    // the chmod advice.
    if (auto refused = refuse_unreplaceable(lock_path, platform::FileType::REGULAR, fs); !refused)
      return refused;
    return std::unexpected(no_read_write_refusal(lock_path));
  }
  return {};
}

std::expected<ImportLock, std::string> acquire_import_lock(const ClientPaths& paths,
                                                           const platform::FileSystem& fs) {
  if (auto refused = refuse_unusable_lock(paths, fs); !refused)
    return std::unexpected(refused.error());
  if (!fs.status(paths.backup_dir, platform::FollowLinks::YES)) {
    if (auto made = ensure_directory(paths.backup_dir, fs); !made)
      return std::unexpected(made.error());
    // The folder just made, as the first look could not see it.
    if (auto refused = refuse_unusable_lock(paths, fs); !refused)
      return std::unexpected(refused.error());
  }
  const std::filesystem::path lock_path = paths.backup_dir / IMPORT_LOCK_FILE_NAME;
  auto fd = fs.open_lock_file(lock_path);
  if (!fd) return std::unexpected("无法创建配置锁。");
  // A lock held elsewhere fails at once; the descriptor is closed here so it does not leak.
  if (!fs.try_lock(*fd)) {
    fs.close_file(*fd);
    return std::unexpected("另一个导入操作正在进行，请稍后重试。");
  }
  // The guard now owns the descriptor, and closing it in the destructor releases the lock.
  return ImportLock(*fd, fs.close_file);
}

}  // namespace connector::storage
