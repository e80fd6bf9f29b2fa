// The checks made before anything is written: which part of a folder's path is named, what the
// lock file must be, one file planned twice, what the system keeps of a file that stops a replace,
// and an import running in another process. The system's own answers on who may write and on a
// file's attributes are replaced where the test, run as root, could write anywhere or could not
// set them.
#include "storage/write_checks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "storage/import_lock.h"
#include "support/test_support.h"

namespace connector::storage {
namespace {

namespace fs = std::filesystem;

// The real file system, except that the user may not change the folders or open the files named.
platform::FileSystem denying(std::set<fs::path> denied) {
  // Start from a copy of the real file system and change only its answer on access, so every other
  // call still reaches the disk.
  platform::FileSystem fs = platform::file_system();
  const platform::FileSystem real = platform::file_system();
  // The check is an exact match on the path as spelled, so a denied folder reached under another
  // spelling is still judged by the real system; any path not denied gets the real answer, which
  // for root is almost always yes.
  fs.allows = [denied = std::move(denied), real](const fs::path& path, platform::Access access) {
    return !denied.contains(path) && real.allows(path, access);
  };
  return fs;
}

TEST(RefuseUnwritableFolder, NamesTheNearestPartOfThePathThatExists) {
  test::TempDir dir;
  const fs::path file = dir.path() / "file";
  const fs::path closed = dir.path() / "closed";
  const fs::path unsearchable = dir.path() / "unsearchable";
  test::write_file(file, "");
  fs::create_directory(closed);
  fs::create_directory(unsearchable);
  // Mode 0600 removes the owner's search bit, so the folder can be listed by name but not entered;
  // its refusal asks for both write and search rights (u+wx) where a plain closed folder asks only
  // for u+w.
  fs::permissions(unsearchable, static_cast<fs::perms>(0600));
  const std::string not_a_folder = " 不是文件夹，未修改任何配置。请将它移走后重试。";
  auto unwritable = [](const fs::path& path) {
    return path.string() + " 不可写入，未修改任何配置。请先恢复该目录的写权限（chmod u+w " +
           path.string() + "）后重试。";
  };
  struct Case {
    fs::path folder;
    // A folder that does not exist yet is judged by its nearest existing ancestor: dir/new/deeper
    // passes because dir is writable, file/sub/deeper names file as not a folder, and
    // closed/new/deeper names closed.
    std::string refusal;  // empty: passes
  } cases[] = {
      {dir.path(), ""},
      {dir.path() / "new/deeper", ""},
      {file, file.string() + not_a_folder},
      {file / "sub/deeper", file.string() + not_a_folder},
      {closed, unwritable(closed)},
      {closed / "new/deeper", unwritable(closed)},
      {unsearchable / "new",
       unsearchable.string() +
           " 不可写入，未修改任何配置。请先恢复该目录的写入与访问权限（chmod u+wx " +
           unsearchable.string() + "）后重试。"},
  };
  // Both folders are denied through the fake because a test run as root would be allowed to write
  // into them whatever their mode says.
  const platform::FileSystem fs = denying({closed, unsearchable});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.string());
    auto refused = refuse_unwritable_folder(c.folder, fs);
    // An empty string stands for a pass, so a wrong pass and a wrong refusal both show up as a
    // text mismatch.
    EXPECT_EQ(refused ? "" : refused.error(), c.refusal);
  }
}

TEST(RefuseUnusableLock, NeedsALockFileTheUserCanOpenInAFolderTheUserCanWrite) {
  test::TempDir dir;
  ClientPaths paths = default_client_paths(dir.path());
  const fs::path lock = paths.backup_dir / "write.lock";
  fs::create_directory(paths.backup_dir);
  fs::permissions(paths.backup_dir, static_cast<fs::perms>(0700));
  // With the folder writable and no lock file yet, the check passes on the real file system; a
  // missing lock file is not a refusal.
  EXPECT_TRUE(refuse_unusable_lock(paths).has_value());

  // A folder the user cannot change is refused with the same text as in the folder check.
  auto closed = refuse_unusable_lock(paths, denying({paths.backup_dir}));
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(closed.error(), paths.backup_dir.string() +
                                " 不可写入，未修改任何配置。请先恢复该目录的写权限（chmod u+w " +
                                paths.backup_dir.string() + "）后重试。");

  test::write_file(lock, "");
  // Once the lock file exists it must be openable for reading and writing; denying the file alone
  // gives the read-write refusal.
  auto shut = refuse_unusable_lock(paths, denying({lock}));
  ASSERT_FALSE(shut.has_value());
  EXPECT_EQ(shut.error(), lock.string() +
                              " 无法读写，未修改任何配置。请先恢复它的读写权限（chmod u+rw " +
                              lock.string() + "）后重试。");

  fs::remove(lock);
  // A folder standing where the lock file goes is refused even on the real file system, because
  // the lock must be a regular file.
  fs::create_directory(lock);
  auto folder = refuse_unusable_lock(paths);
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error(), lock.string() + " 不是普通文件，未修改任何配置。请将它移走后重试。");
}

TEST(RefuseOneFileWrittenTwice, NamesTheFileAndTheSettingThatMakesItSo) {
  test::TempDir dir;
  ClientPaths paths = default_client_paths(dir.path());
  const fs::path vscode = paths.vscode_settings_file;
  const fs::path claude = path_of_kind(paths, ConfigFileKind::CLAUDE_SETTINGS);
  // Two planned writes whose paths come from the two Claude kinds, so where each one lands depends
  // only on ClientPaths.
  const std::vector<PlannedWrite> writes = {{"{}", "", ConfigFileKind::CLAUDE_SETTINGS},
                                            {"{}", "", ConfigFileKind::CLAUDE_VSCODE}};
  // Maps each kind to the name of the setting that placed its path; an empty name means no setting
  // is known, and the refusal then gives the generic advice.
  auto placed_by = [](std::map<ConfigFileKind, std::string> settings) {
    return [settings](ConfigFileKind kind) {
      auto found = settings.find(kind);
      return found == settings.end() ? std::string() : found->second;
    };
  };
  test::write_file(vscode, "");
  test::write_file(claude, "");

  ClientPaths moved = paths;
  // Putting the Claude folder where the VS Code file lives makes both writes the same spelled path
  // (both files are named settings.json, as the next test's message shows), so the refusal names
  // that one path.
  moved.claude_config_dir = vscode.parent_path();
  auto same_path = refuse_one_file_written_twice(
      moved, writes, placed_by({{ConfigFileKind::CLAUDE_SETTINGS, "设置 A"}}));
  ASSERT_FALSE(same_path);
  EXPECT_EQ(same_path.error(), vscode.string() +
                                   " 是本次导入要写入的两个配置文件，未修改任何配置。请将 设置 A "
                                   "改为另一个目录后重试。");

  auto unnamed = refuse_one_file_written_twice(moved, writes, placed_by({}));
  ASSERT_FALSE(unnamed);
  EXPECT_EQ(unnamed.error(), vscode.string() +
                                 " 是本次导入要写入的两个配置文件，未修改任何配置。请让两个客户端"
                                 "使用不同的配置目录后重试。");

  // With the default paths the two files are distinct, even though both exist.
  EXPECT_TRUE(refuse_one_file_written_twice(paths, writes, placed_by({})));

  fs::remove(claude);
  // After the hard link the spellings differ but the file is one, so the refusal names both
  // spellings, the Claude one first.
  fs::create_hard_link(vscode, claude);
  const std::string both = claude.string() + " 与 " + vscode.string() + " 是同一个文件";
  auto linked = refuse_one_file_written_twice(paths, writes, placed_by({}));
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error(),
            both + "（硬链接或挂载），未修改任何配置。请删除其中一个名称或将它卸载后重试。");
  auto placed = refuse_one_file_written_twice(
      paths, writes, placed_by({{ConfigFileKind::CLAUDE_VSCODE, "设置 B"}}));
  ASSERT_FALSE(placed);
  // When a setting is named, the hard-link-or-mount explanation is dropped and the advice points
  // at that setting instead.
  EXPECT_EQ(placed.error(), both + "，未修改任何配置。请将 设置 B 改为另一个目录后重试。");
}

// Before the file is there, one file under two spellings shows as one by the folders it will lie
// in: a link, a ".." after a folder that is there or is still to be made, a bind mount. Another
// name in the same folder is another file.
TEST(RefuseOneFileWrittenTwice, FindsOneFileUnderAnotherSpellingBeforeItIsThere) {
  test::TempDir dir;
  ClientPaths paths = default_client_paths(dir.path());
  const fs::path vscode = paths.vscode_settings_file;
  const fs::path user = vscode.parent_path();
  fs::create_directories(user);
  fs::create_directories(user.parent_path() / "there");
  // cl links to the parent of the VS Code user folder, so cl/User is the user folder under another
  // spelling.
  fs::create_directory_symlink(user.parent_path(), dir.path() / "cl");
  fs::create_directories(dir.path() / "bound");
  // A bind mount needs root; when it cannot be made, the bound case expects two distinct files.
  const bool mounted = ::geteuid() == 0 && ::mount(user.c_str(), (dir.path() / "bound").c_str(),
                                                   nullptr, MS_BIND, nullptr) == 0;
  const std::vector<PlannedWrite> writes = {{"{}", "", ConfigFileKind::CLAUDE_SETTINGS},
                                            {"{}", "", ConfigFileKind::CLAUDE_VSCODE}};
  struct Case {
    fs::path claude_folder;
    bool same;
  } cases[] = {
      {dir.path() / "cl/User", true},
      {user.parent_path() / "x/../User", true},
      {user.parent_path() / "there/../User", true},
      {dir.path() / "bound", mounted},
      {dir.path() / "cl/Other", false},
      {user.parent_path() / "x/User", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.claude_folder.string());
    ClientPaths moved = paths;
    moved.claude_config_dir = c.claude_folder;
    // Every kind is given setting A, so each refusal ends with the advice to move setting A.
    auto refused =
        refuse_one_file_written_twice(moved, writes, [](ConfigFileKind) { return "设置 A"; });
    if (!c.same) {
      // A pass is expected here; the streamed error shows the wrong refusal if one comes.
      EXPECT_TRUE(refused) << refused.error();
      continue;
    }
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              (c.claude_folder / "settings.json").string() + " 与 " + vscode.string() +
                  " 是同一个文件，未修改任何配置。请将 设置 A 改为另一个目录后重试。");
  }
  // The lazy detach leaves nothing mounted under the temporary folder when the test ends.
  if (mounted) ::umount2((dir.path() / "bound").c_str(), MNT_DETACH);
  // Resolving x/../User must only look; making x on the way would leave this folder behind.
  EXPECT_FALSE(fs::exists(user.parent_path() / "x"));
}

TEST(RefuseUnreplaceableFiles, NamesTheFileOrFolderWhoseAttributesStopTheReplace) {
  test::TempDir dir;
  const ClientPaths paths = default_client_paths(dir.path());
  const fs::path config = path_of_kind(paths, ConfigFileKind::CODEX_CONFIG);
  const fs::path auth = path_of_kind(paths, ConfigFileKind::CODEX_AUTH);
  const fs::path manifest = marker_path(paths, records::Client::CODEX, MarkerFile::MANIFEST);
  test::write_file(config, "old");
  test::write_file(auth, "{}");
  test::write_file(manifest, "{}");
  // The config file changes from old to new and the catalog is new; the auth file is not written
  // at all.
  const std::vector<PlannedWrite> writes = {{"new", "old", ConfigFileKind::CODEX_CONFIG},
                                            {"[]", std::nullopt, ConfigFileKind::CODEX_CATALOG}};
  const platform::FileAttributes immutable{.immutable = true};
  const platform::FileAttributes append_only{.append_only = true};
  const platform::FileAttributes mounted{.mount_point = true};
  const platform::FileAttributes read_only{.read_only_file_system = true};
  auto fixed = [](const fs::path& path) {
    return path.string() +
           " 设有不可修改属性（immutable），未修改任何配置。请先解除该属性（chattr -i " +
           path.string() + "）后重试。";
  };
  struct Case {
    const char* name;
    std::map<fs::path, platform::FileAttributes> attributes;
    std::string refusal;  // empty: passes
  } cases[] = {
      {"nothing kept", {}, ""},
      {"an immutable file", {{config, immutable}}, fixed(config)},
      {"an append-only file",
       {{config, append_only}},
       config.string() +
           " 设有只可追加属性（append-only），未修改任何配置。请先解除该属性（chattr -a " +
           config.string() + "）后重试。"},
      {"a file that is a mount point",
       {{config, mounted}},
       config.string() + " 是挂载点，无法被替换，未修改任何配置。请先卸载它（umount " +
           config.string() + "）后重试。"},
      {"a folder that is a mount point", {{paths.codex_home, mounted}}, ""},
      {"an immutable folder", {{paths.codex_home, immutable}}, fixed(paths.codex_home)},
      {"a folder on a read-only file system",
       {{paths.codex_home, read_only}},
       paths.codex_home.string() +
           " 位于只读文件系统，未修改任何配置。请先将该文件系统重新挂载为可写后重试。"},
      {"an immutable manifest", {{manifest, immutable}}, fixed(manifest)},
      {"an immutable file the import does not write", {{auth, immutable}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::FileSystem fs = platform::file_system();
    // The fake answers like the real call for a missing path (ENOENT, as for the absent catalog)
    // and otherwise reports the case's chosen attributes, or none; it captures c by reference and
    // is used only inside its own iteration.
    fs.attributes = [&](const fs::path& path) -> platform::SysResult<platform::FileAttributes> {
      if (!fs::exists(path)) return std::unexpected(ENOENT);
      auto found = c.attributes.find(path);
      return found == c.attributes.end() ? platform::FileAttributes{} : found->second;
    };
    auto refused = refuse_unreplaceable_files(paths, records::Client::CODEX, writes, fs);
    // The cases show which attributes refuse and where: a mount point refuses only as the file
    // itself, while immutable refuses on a file, on its folder, or on the manifest; an immutable
    // file the import leaves alone passes.
    EXPECT_EQ(refused ? "" : refused.error(), c.refusal);
  }
  // Nothing to change: nothing is replaced, the manifest neither.
  platform::FileSystem everything_fixed = platform::file_system();
  everything_fixed.attributes = [&](const fs::path&) {
    // Every path reports immutable, yet the call must still pass.
    return platform::SysResult<platform::FileAttributes>(immutable);
  };
  EXPECT_TRUE(refuse_unreplaceable_files(paths, records::Client::CODEX,
                                         {{"old", "old", ConfigFileKind::CODEX_CONFIG}},
                                         everything_fixed));
}

TEST(RefuseRunningImport, TellsARunningImportFromAnInterruptedOneByItsLock) {
  test::TempDir dir;
  const ClientPaths paths = default_client_paths(dir.path());
  const fs::path lock = paths.backup_dir / "write.lock";
  const std::string running = "另一个导入操作正在进行，请稍后重试。";
  auto refusal = [&] {
    // Each call checks the Codex marker and the lock afresh, so the cases below change the files
    // between calls.
    auto refused = refuse_running_import(paths, records::Client::CODEX);
    return refused ? std::string() : refused.error();
  };
  test::write_file(marker_path(paths, records::Client::CODEX, MarkerFile::PENDING), "{}");
  // A pending marker with no lock file is an interrupted import, not a running one, so there is no
  // refusal.
  EXPECT_EQ(refusal(), "");
  EXPECT_FALSE(fs::exists(lock)) << "a look makes no lock file";

  test::write_file(lock, "");
  // A lock file that nobody holds still means interrupted.
  EXPECT_EQ(refusal(), "");
  const int held = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // flock locks belong to the open file description, so this separate open descriptor conflicts
  // with the check's own attempt even in the same process; LOCK_NB makes the test fail at once
  // instead of blocking.
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(refusal(), running);
  // The held lock alone does not refuse Claude, whose pending marker is absent.
  EXPECT_TRUE(refuse_running_import(paths, records::Client::CLAUDE))
      << "another client's marker is not there";
  fs::remove(marker_path(paths, records::Client::CODEX, MarkerFile::PENDING));
  EXPECT_EQ(refusal(), "") << "no marker: the lock alone is an import that has not begun to write";
  ::close(held);
}

}  // namespace
}  // namespace connector::storage
