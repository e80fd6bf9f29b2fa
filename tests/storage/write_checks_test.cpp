// The checks made before anything is written: which part of a folder's path is named, and what the
// lock file must be. The system's own answer on who may write is replaced where the test, run as
// root, could write anywhere.
#include "storage/write_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "storage/import_lock.h"
#include "support/test_support.h"

namespace connector::storage {
namespace {

namespace fs = std::filesystem;

// The real file system, except that the user may not change the folders or open the files named.
platform::FileSystem denying(std::set<fs::path> denied) {
  platform::FileSystem fs = platform::file_system();
  const platform::FileSystem real = platform::file_system();
  fs.allows = [denied = std::move(denied), real](const fs::path& path, platform::Access access) {
    return !denied.contains(path) && real.allows(path, access);
  };
  return fs;
}

TEST(RefuseUnwritableFolder, NamesTheNearestPartOfThePathThatExists) {
  test::TempDir dir;
  const fs::path file = dir.path() / "file";
  const fs::path closed = dir.path() / "closed";
  test::write_file(file, "");
  fs::create_directory(closed);
  const std::string not_a_folder = " 不是文件夹，未修改任何配置。请将它移走后重试。";
  auto unwritable = [](const fs::path& path) {
    return path.string() + " 不可写入，未修改任何配置。请先恢复该目录的写权限（chmod u+w " +
           path.string() + "）后重试。";
  };
  struct Case {
    fs::path folder;
    std::string refusal;  // empty: passes
  } cases[] = {
      {dir.path(), ""},
      {dir.path() / "new/deeper", ""},
      {file, file.string() + not_a_folder},
      {file / "sub/deeper", file.string() + not_a_folder},
      {closed, unwritable(closed)},
      {closed / "new/deeper", unwritable(closed)},
  };
  const platform::FileSystem fs = denying({closed});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.string());
    auto refused = refuse_unwritable_folder(c.folder, fs);
    EXPECT_EQ(refused ? "" : refused.error(), c.refusal);
  }
}

TEST(RefuseUnusableLock, NeedsALockFileTheUserCanOpenInAFolderTheUserCanWrite) {
  test::TempDir dir;
  ClientPaths paths = default_client_paths(dir.path());
  const fs::path lock = paths.backup_dir / "write.lock";
  fs::create_directory(paths.backup_dir);
  fs::permissions(paths.backup_dir, static_cast<fs::perms>(0700));
  EXPECT_TRUE(refuse_unusable_lock(paths).has_value());

  auto closed = refuse_unusable_lock(paths, denying({paths.backup_dir}));
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(closed.error(), paths.backup_dir.string() +
                                " 不可写入，未修改任何配置。请先恢复该目录的写权限（chmod u+w " +
                                paths.backup_dir.string() + "）后重试。");

  test::write_file(lock, "");
  auto shut = refuse_unusable_lock(paths, denying({lock}));
  ASSERT_FALSE(shut.has_value());
  EXPECT_EQ(shut.error(), lock.string() +
                              " 无法读写，未修改任何配置。请先恢复它的读写权限（chmod u+rw " +
                              lock.string() + "）后重试。");

  fs::remove(lock);
  fs::create_directory(lock);
  auto folder = refuse_unusable_lock(paths);
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error(), lock.string() + " 不是普通文件，未修改任何配置。请将它移走后重试。");
}

}  // namespace
}  // namespace connector::storage
