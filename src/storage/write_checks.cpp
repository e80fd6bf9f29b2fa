/*
 * Runs checks that must pass before any planned write happens. Each refuse_ function returns the
 * first blocking message, or nothing. Folder writability is judged on nearest_existing. Backup
 * usability and a running operation are read from the pending marker, the lock file and the
 * manifest. Duplicate targets are compared both by name and by device and inode through walk_path.
 * Checks that only concern changed files first drop the unchanged writes.
 */
#include "storage/write_checks.h"

#include <cerrno>
#include <optional>

#include "patch/patch_error.h"
#include "storage/backup_folder.h"
#include "storage/backup_manifest.h"
#include "storage/import_lock.h"

namespace connector::storage {

namespace fs = std::filesystem;

namespace {

// The owner's search (execute) bit on a folder.
constexpr std::uint32_t OWNER_SEARCH = 0100;

// Where a file lies, whatever its spelling: the nearest part of its path that is there, by device
// and inode (a link, "..", a hard link or a bind mount lead to the same), and the names below it.
struct FilePlace {
  std::uintmax_t device = 0;
  std::uintmax_t inode = 0;
  // The names below the nearest existing part. They make two not-yet-created files differ even
  // when they share an existing folder.
  fs::path below;
  bool operator==(const FilePlace&) const = default;
};

// Nothing when the path cannot be examined.
std::optional<FilePlace> place_of(const fs::path& path, const platform::FileSystem& fs) {
  const PathWalk walk = walk_path(path, fs);
  // A walk that found nothing, such as one stopped by an unexpected error, yields no place.
  if (walk.real.empty()) return std::nullopt;
  return FilePlace{walk.status.device, walk.status.inode, walk.below};
}

}  // namespace

std::expected<void, std::string> refuse_unwritable_folder(const fs::path& folder,
                                                          const platform::FileSystem& fs) {
  const NearestExisting nearest = nearest_existing(folder, fs);
  // When no existing part is found, the folder passes.
  if (nearest.path.empty()) return {};
  const std::string named = shown(nearest.path);
  if (nearest.status.type != platform::FileType::DIRECTORY)
    return std::unexpected(named + " 不是文件夹，未修改任何配置。请将它移走后重试。");
  if (!fs.allows(nearest.path, platform::Access::CHANGE_FOLDER)) {
    // No chmod lets the user write a folder the system keeps unchanged.
    if (auto refused = refuse_unreplaceable(nearest.path, platform::FileType::DIRECTORY, fs);
        !refused)
      return refused;
    // Without its search bit nothing in the folder can be reached, whatever its write bit.
    const bool searchable = (nearest.status.mode & OWNER_SEARCH) != 0;
    // For example, mode 0500 keeps the search bit, so only "u+w" is suggested. Mode 0400 lacks it,
    // so "u+wx" is suggested.
    return std::unexpected(named + " 不可写入，未修改任何配置。请先恢复该目录的" +
                           (searchable ? "写权限（chmod u+w " : "写入与访问权限（chmod u+wx ") +
                           named + "）后重试。");
  }
  return {};
}

std::expected<void, std::string> refuse_unwritable_folders(const ClientPaths& paths,
                                                           const std::vector<PlannedWrite>& writes,
                                                           const platform::FileSystem& fs) {
  // What is checked is the folder that will hold each changed file.
  for (const PlannedWrite& write : drop_unchanged_writes(writes)) {
    if (auto refused = refuse_unwritable_folder(path_of_kind(paths, write.kind).parent_path(), fs);
        !refused)
      return refused;
  }
  return {};
}

std::expected<void, std::string> refuse_unusable_backup(const ClientPaths& paths,
                                                        records::Client storage_client,
                                                        const platform::FileSystem& fs) {
  // The order matters: the recovery folder must be writable first, then no pending marker may be
  // present, then the manifest, if there is one, must load.
  if (auto refused = refuse_unwritable_folder(recovery_dir(paths), fs); !refused) return refused;
  if (pending_marker_exists(paths, storage_client))
    return std::unexpected("上次导入被中断，请先点击恢复配置。");
  if (auto loaded = load_manifest_if_present(paths, storage_client, fs); !loaded)
    return std::unexpected(std::move(loaded.error()));
  return {};
}

std::expected<void, std::string> refuse_running_import(const ClientPaths& paths,
                                                       records::Client storage_client,
                                                       const platform::FileSystem& fs) {
  // With no pending marker, nothing is treated as running, whatever the lock file says.
  if (!pending_marker_exists(paths, storage_client)) return {};
  auto fd = fs.open_existing_lock_file(paths.backup_dir / IMPORT_LOCK_FILE_NAME);
  // A lock file that cannot be opened passes.
  if (!fd) return {};
  auto locked = fs.try_lock(*fd);
  // The descriptor is closed whether or not the lock was taken.
  fs.close_file(*fd);
  // Only EWOULDBLOCK counts as held by another process. Any other lock error passes.
  if (!locked && locked.error() == EWOULDBLOCK)
    return std::unexpected("另一个导入操作正在进行，请稍后重试。");
  return {};
}

std::expected<void, std::string> refuse_one_file_written_twice(
    const ClientPaths& paths, const std::vector<PlannedWrite>& writes,
    const PlacingSetting& setting, const platform::FileSystem& fs) {
  // Each pair i<j is compared once. The first file's place is computed once for each i.
  for (std::size_t i = 0; i < writes.size(); ++i) {
    const fs::path first = path_of_kind(paths, writes[i].kind);
    const std::optional<FilePlace> first_place = place_of(first, fs);
    for (std::size_t j = i + 1; j < writes.size(); ++j) {
      const fs::path second = path_of_kind(paths, writes[j].kind);
      const bool same_name = same_path(first, second);
      // If the first file cannot be placed, only names are compared. Otherwise, two different
      // names that reach the same device, inode and names below are a duplicate.
      if (!same_name && (!first_place || place_of(second, fs) != first_place)) continue;
      std::string placed = setting(writes[i].kind);
      // The setting text comes from the first of the two kinds that has a non-empty one.
      if (placed.empty()) placed = setting(writes[j].kind);
      const std::string shown = patch::display_path(first);
      // Only a setting can give two kinds one path; one this tool cannot name still has a way out.
      if (same_name && placed.empty())
        return std::unexpected(shown +
                               " 是本次导入要写入的两个配置文件，未修改任何配置。请让两个客户端"
                               "使用不同的配置目录后重试。");
      if (same_name)
        return std::unexpected(shown + " 是本次导入要写入的两个配置文件，未修改任何配置。请将 " +
                               placed + " 改为另一个目录后重试。");
      const std::string both = shown + " 与 " + patch::display_path(second) + " 是同一个文件";
      // The names differ, and no setting moved either file. The remedy is then to remove one name
      // or unmount.
      if (placed.empty())
        return std::unexpected(both +
                               "（硬链接或挂载），未修改任何配置。请删除其中一个名称或将它卸载后"
                               "重试。");
      return std::unexpected(both + "，未修改任何配置。请将 " + placed + " 改为另一个目录后重试。");
    }
  }
  return {};
}

std::expected<void, std::string> refuse_oversized_backup(const ClientPaths& paths,
                                                         records::Client storage_client,
                                                         const std::vector<PlannedWrite>& writes,
                                                         const platform::FileSystem& fs) {
  const std::vector<PlannedWrite> changed = drop_unchanged_writes(writes);
  // With nothing to change, no backup is made, so its size is not checked.
  if (changed.empty()) return {};
  // backup_texts is called only to see whether it fails; the texts are discarded.
  if (auto texts = backup_texts(paths, storage_client, changed, fs); !texts)
    return std::unexpected(std::move(texts.error()));
  return {};
}

std::expected<void, std::string> refuse_unreplaceable_files(const ClientPaths& paths,
                                                            records::Client storage_client,
                                                            const std::vector<PlannedWrite>& writes,
                                                            const platform::FileSystem& fs) {
  std::vector<fs::path> files;
  for (const PlannedWrite& write : drop_unchanged_writes(writes))
    files.push_back(path_of_kind(paths, write.kind));
  // With no changed files, the manifest is not checked either.
  if (files.empty()) return {};
  // The backup manifest will be replaced too, so it is held to the same rules.
  files.push_back(marker_path(paths, storage_client, MarkerFile::MANIFEST));
  for (const fs::path& file : files) {
    if (auto refused = refuse_unreplaceable(file, platform::FileType::REGULAR, fs); !refused)
      return refused;
    // Replacing a file also changes the folder that holds it, so both the file and its folder must
    // be replaceable.
    if (auto refused = refuse_unreplaceable(file.parent_path(), platform::FileType::DIRECTORY, fs);
        !refused)
      return refused;
  }
  return {};
}

std::expected<void, std::string> refuse_unreplaceable(const fs::path& where,
                                                      platform::FileType type,
                                                      const platform::FileSystem& fs) {
  auto attributes = fs.attributes(where);
  // When the attributes cannot be read, the path passes.
  if (!attributes) return {};
  // The last argument is true for anything but a folder, so files and folders are judged by their
  // own obstacles.
  if (auto obstacle = replace_obstacle(where, *attributes, type != platform::FileType::DIRECTORY))
    return std::unexpected(patch::display_path(where) + " " + obstacle->fault +
                           "，未修改任何配置。" + obstacle->way_out + "。");
  return {};
}

}  // namespace connector::storage
