#include "storage/write_checks.h"

#include "patch/patch_error.h"
#include "storage/backup_folder.h"
#include "storage/backup_manifest.h"

namespace connector::storage {

namespace fs = std::filesystem;

std::expected<void, std::string> refuse_unwritable_folder(const fs::path& folder,
                                                          const platform::FileSystem& fs) {
  const NearestExisting nearest = nearest_existing(folder, fs);
  if (nearest.path.empty()) return {};
  const std::string named = shown(nearest.path);
  if (nearest.status.type != platform::FileType::DIRECTORY)
    return std::unexpected(named + " 不是文件夹，未修改任何配置。请将它移走后重试。");
  if (!fs.allows(nearest.path, platform::Access::CHANGE_FOLDER))
    return std::unexpected(named + " 不可写入，未修改任何配置。请先恢复该目录的写权限（chmod u+w " +
                           named + "）后重试。");
  return {};
}

std::expected<void, std::string> refuse_unwritable_folders(const ClientPaths& paths,
                                                           const std::vector<PlannedWrite>& writes,
                                                           const platform::FileSystem& fs) {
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
  if (auto refused = refuse_unwritable_folder(recovery_dir(paths), fs); !refused) return refused;
  if (pending_marker_exists(paths, storage_client))
    return std::unexpected("上次导入被中断，请先点击恢复配置。");
  if (auto loaded = load_manifest_if_present(paths, storage_client, fs); !loaded)
    return std::unexpected(std::move(loaded.error()));
  return {};
}

}  // namespace connector::storage
