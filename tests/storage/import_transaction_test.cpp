// The import transaction's promises: refusals that touch nothing, the pending marker and the
// merged backup manifest, and the roll-back when another program writes during the commit.
#include "storage/import_transaction.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "support/faulty_file_system.h"
#include "support/test_support.h"

namespace connector::storage {
namespace {

namespace fs = std::filesystem;
using records::Client;
using test::mode_of;

// One temporary home per use, with the client paths laid out under it. file() and marker() map a
// kind or marker to its path, and manifest() returns whatever parse_backup makes of the committed
// manifest's text.
struct Home {
  test::TempDir dir;
  ClientPaths paths = default_client_paths(dir.path());
  fs::path file(ConfigFileKind kind) const { return path_of_kind(paths, kind); }
  fs::path marker(Client client, MarkerFile file) const { return marker_path(paths, client, file); }
  std::optional<Backup> manifest(Client client) const {
    return parse_backup(test::read_file(marker(client, MarkerFile::MANIFEST)));
  }
};

// The two texts differ only in the model value and both use CRLF line ends, so a write that
// changed line endings would no longer compare equal to NEW or OLD.
const std::string OLD = "{\r\n  \"model\": \"a\"\r\n}\r\n";
const std::string NEW = "{\r\n  \"model\": \"b\"\r\n}\r\n";

// Each PlannedWrite reads as {text to write, text the file is expected to hold now (nothing: the
// file should not exist), kind}. The file holds OLD throughout, so every refusal below must leave
// it as OLD.
TEST(ImportTransaction, RefusalsBeforeTheMarkerTouchNothing) {
  Home home;
  const fs::path settings = home.file(ConfigFileKind::CLAUDE_SETTINGS);
  test::write_file(settings, OLD);

  // Nothing to change: no marker, no manifest.
  auto unchanged = run_import_transaction(home.paths, Client::CLAUDE,
                                          {{OLD, OLD, ConfigFileKind::CLAUDE_SETTINGS}});
  // The result carries a bool on success; false means every planned text already matched the disk,
  // so nothing was written.
  ASSERT_TRUE(unchanged);
  EXPECT_FALSE(*unchanged);
  // A transaction with nothing to change does not even create the backup folder.
  EXPECT_FALSE(fs::exists(home.paths.backup_dir));

  // expected is what the plan believes the file holds. "{}" differs from the OLD on disk, and
  // nothing claims the file is absent while it exists, so both cases must get the same refusal.
  struct Case {
    const char* name;
    std::optional<std::string> expected;
    std::string message;
  } cases[] = {
      {"changed since read", "{}", "配置刚被其他程序修改，请关闭客户端后重试。"},
      {"created since read", std::nullopt, "配置刚被其他程序修改，请关闭客户端后重试。"},
  };
  for (const Case& c : cases) {
    auto refused = run_import_transaction(home.paths, Client::CLAUDE,
                                          {{NEW, c.expected, ConfigFileKind::CLAUDE_SETTINGS}});
    // The case name labels any failure, since the two cases share one message.
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(refused.error(), c.message) << c.name;
  }
  // After both refusals the file is untouched and no pending marker exists, which shows the
  // comparison ran before the marker was written.
  EXPECT_EQ(test::read_file(settings), OLD);
  EXPECT_FALSE(fs::exists(home.marker(Client::CLAUDE, MarkerFile::PENDING)));

  // An interrupted import blocks the next one before anything is read.
  test::write_file(home.marker(Client::CLAUDE, MarkerFile::PENDING), "not even JSON");
  auto blocked = run_import_transaction(home.paths, Client::CLAUDE,
                                        {{NEW, OLD, ConfigFileKind::CLAUDE_SETTINGS}});
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "上次导入被中断，请先点击恢复配置。");
  EXPECT_EQ(test::read_file(settings), OLD);

  // A manifest that no longer loads stops every import of the client.
  fs::remove(home.marker(Client::CLAUDE, MarkerFile::PENDING));
  // This is valid JSON but not a complete backup, so parse_backup rejects it and the import
  // refuses instead of writing over the backup.
  test::write_file(home.marker(Client::CLAUDE, MarkerFile::MANIFEST), "{\"version\":1}");
  auto corrupt = run_import_transaction(home.paths, Client::CLAUDE,
                                        {{NEW, OLD, ConfigFileKind::CLAUDE_SETTINGS}});
  ASSERT_FALSE(corrupt);
  EXPECT_EQ(corrupt.error(), "备份文件损坏，未修改任何配置。");
  EXPECT_EQ(test::read_file(settings), OLD);
}

// Each file holds 4 MiB + 1 byte, which is under the limit alone. The two earlier texts together
// come to 8,388,610 bytes, two bytes over 8 MiB (8,388,608).
TEST(ImportTransaction, ManifestsOverEightMebibytesAreRefused) {
  Home home;
  const std::string big(4 * 1024 * 1024 + 1, 'x');
  test::write_file(home.file(ConfigFileKind::CODEX_CONFIG), big);
  test::write_file(home.file(ConfigFileKind::CODEX_AUTH), big);
  auto refused = run_import_transaction(
      home.paths, Client::CODEX_DESKTOP,
      {{"a", big, ConfigFileKind::CODEX_CONFIG}, {"b", big, ConfigFileKind::CODEX_AUTH}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "配置备份超过大小限制，未修改客户端配置。");
  // The refusal comes before any client file is replaced, so the config still holds its big text.
  EXPECT_EQ(test::read_file(home.file(ConfigFileKind::CODEX_CONFIG)), big);
}

// The manifest is JSON text: a path that is not UTF-8 cannot be recorded in it, and the refusal
// says which one, shown as every path is (a byte that is not UTF-8 as U+FFFD).
TEST(ImportTransaction, APathThatIsNotUtf8CannotBeBackedUp) {
  struct Case {
    Client client;
    ConfigFileKind kind;
    const char* shown;  // the path of the file under the home folder, as the message shows it
  } cases[] = {
      {Client::CLAUDE, ConfigFileKind::CLAUDE_SETTINGS, "caf\uFFFD/.claude/settings.json"},
      {Client::CODEX, ConfigFileKind::CODEX_CONFIG, "caf\uFFFD/.codex/config.toml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    test::TempDir dir;
    // The home folder's last name ends in the byte 0xFF, which is not UTF-8 on its own, so every
    // client path under it fails to be recorded.
    const ClientPaths paths = default_client_paths(dir.path() / "caf\xFF");
    const fs::path file = path_of_kind(paths, c.kind);
    test::write_file(file, OLD);
    auto refused = run_import_transaction(paths, c.client, {{NEW, OLD, c.kind}});
    ASSERT_FALSE(refused);
    // The temporary folder's own path goes into the expected message exactly as string() gives it;
    // only the part below it carries the replacement character.
    EXPECT_EQ(refused.error(), "无法生成配置备份：" + dir.path().string() + "/" + c.shown +
                                   " 不是有效的 UTF-8 路径，无法记入备份，未修改任何配置。"
                                   "请改用名称为 UTF-8 的目录后重试。");
    EXPECT_EQ(test::read_file(file), OLD);
    // The refusal comes before the backup folder is created.
    EXPECT_FALSE(fs::exists(paths.backup_dir));
  }
}

// The files an import writes hold the relay key: on a home others may enter, nobody else reads it.
TEST(ImportTransaction, WrittenFilesKeepNoPermissionForGroupOrOthers) {
  // after is the earlier mode with every group and other bit cleared and the owner's bits kept,
  // e.g. 0664 → 0600, 0755 → 0700, 0606 → 0600; a file the import creates gets 0600.
  struct Case {
    Client client;
    ConfigFileKind kind;
    std::optional<std::uint32_t> mode;  // nothing: the import creates the file
    std::uint32_t after;
  } cases[] = {
      {Client::CLAUDE_VSCODE, ConfigFileKind::CLAUDE_SETTINGS, std::nullopt, 0600},
      {Client::CLAUDE_VSCODE, ConfigFileKind::CLAUDE_VSCODE, 0644, 0600},
      {Client::CODEX, ConfigFileKind::CODEX_CONFIG, 0664, 0600},
      {Client::CODEX, ConfigFileKind::CODEX_AUTH, 0640, 0600},
      {Client::CODEX, ConfigFileKind::CODEX_CATALOG, 0755, 0700},
      {Client::CLAUDE_DESKTOP, ConfigFileKind::CLAUDE_DESKTOP_PROFILE, 0606, 0600},
      {Client::CLAUDE_DESKTOP, ConfigFileKind::CLAUDE_DESKTOP_CONFIG, 0600, 0600},
  };
  // One home holds every case. Writes are grouped by client so that each client's files go through
  // a single transaction.
  Home home;
  std::map<Client, std::vector<PlannedWrite>> imports;
  for (const Case& c : cases) {
    std::optional<std::string> expected;
    if (c.mode) {
      expected = OLD;
      test::write_file(home.file(c.kind), OLD);
      // The mode is set after writing, so the file starts with exactly the case's mode whatever
      // the umask.
      fs::permissions(home.file(c.kind), static_cast<fs::perms>(*c.mode));
    }
    imports[c.client].push_back({NEW, expected, c.kind});
  }
  for (auto& [client, writes] : imports) {
    auto done = run_import_transaction(home.paths, client, writes);
    // done && *done demands success that actually wrote something; on failure the error text is
    // printed.
    ASSERT_TRUE(done && *done) << (done ? "" : done.error());
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(home.file(c.kind).string());
    EXPECT_EQ(test::read_file(home.file(c.kind)), NEW);
    EXPECT_EQ(mode_of(home.file(c.kind)), c.after);
  }
}

// A user who took the write permission away protects the file; a file or folder of another user
// would change hands (the replacement is the running user's, in a folder its owner cannot use).
// Neither is replaced behind their back.
TEST(ImportTransaction, AFileThatWouldChangeHandsIsRefusedBeforeAnythingIsWritten) {
  // Used as both uid and gid for chown, which needs root.
  constexpr uid_t OTHER = 54321;
  const std::string read_only =
      " 是只读文件，未修改任何配置。如需写入，请先恢复它的写权限（chmod u+w）后重试。";
  // Another user's, not root's: taking it over would make what they put there the user's own.
  const std::string other_users_file =
      " 属于其他用户，未修改任何配置。请确认来源并将它移走后重试。";
  const std::string other_users_folder =
      " 属于其他用户，未修改任何配置。请确认来源并将该目录移走后重试。";
  // Decides whether the auth file itself or the Codex folder holding it is handed to the other
  // user.
  enum class Owner { MINE, FILE_OF_ANOTHER, FOLDER_OF_ANOTHER };
  struct Case {
    std::uint32_t mode;
    Owner owner;
  } cases[] = {{0444, Owner::MINE},
               {0400, Owner::MINE},
               {0500, Owner::MINE},
               {0644, Owner::FILE_OF_ANOTHER},
               {0644, Owner::FOLDER_OF_ANOTHER}};
  // Records that root-only cases were passed over, so the test reports a skip at the end while the
  // MINE cases still ran.
  bool skipped = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(static_cast<int>(c.owner)));
    if (c.owner != Owner::MINE && ::geteuid() != 0) {
      skipped = true;
      continue;
    }
    Home home;
    const fs::path config = home.file(ConfigFileKind::CODEX_CONFIG);
    const fs::path auth = home.file(ConfigFileKind::CODEX_AUTH);
    test::write_file(config, OLD);
    test::write_file(auth, OLD);
    // Only auth loses its write bit. The config, planned first and still writable, must also stay
    // OLD, which shows the check runs on every file before any write.
    fs::permissions(auth, static_cast<fs::perms>(c.mode));
    std::string message = auth.string() + read_only;
    if (c.owner == Owner::FILE_OF_ANOTHER) {
      ASSERT_EQ(::chown(auth.c_str(), OTHER, OTHER), 0);
      message = auth.string() + other_users_file;
    } else if (c.owner == Owner::FOLDER_OF_ANOTHER) {
      // Here the file stays the running user's with 0644; the refusal names the folder, not the
      // file.
      ASSERT_EQ(::chown(home.paths.codex_home.c_str(), OTHER, OTHER), 0);
      message = home.paths.codex_home.string() + other_users_folder;
    }
    auto refused = run_import_transaction(
        home.paths, Client::CODEX,
        {{NEW, OLD, ConfigFileKind::CODEX_CONFIG}, {NEW, OLD, ConfigFileKind::CODEX_AUTH}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), message);
    EXPECT_EQ(test::read_file(config), OLD);
    EXPECT_EQ(test::read_file(auth), OLD);
    // The refusal changes no permission bits either.
    EXPECT_EQ(mode_of(auth), c.mode);
    EXPECT_FALSE(fs::exists(home.paths.backup_dir));
  }
  if (skipped) GTEST_SKIP() << "the cases of another user's file or folder need root";
}

// Captures each text written to the pending marker.
struct MarkerSpy {
  // Holds the texts in the order the pending marker was written, one per rename onto it.
  std::vector<std::string> pending_texts;
  // Starts as the real file system; only rename_temporary is wrapped.
  platform::FileSystem fs = platform::file_system();
  MarkerSpy() {
    // The real rename is copied before it is replaced, and the wrapper still calls it, so renames
    // behave as usual. The lambda captures this, so the spy must stay where it was constructed.
    auto real = fs.rename_temporary;
    fs.rename_temporary = [this, real](const platform::TemporaryFile& file,
                                       const fs::path& target) {
      // The temporary is read before it is renamed; the marker is recognised only by the suffix of
      // the target's name.
      if (target.filename().string().ends_with(".pending.json"))
        pending_texts.push_back(test::read_file(file.path));
      return real(file, target);
    };
  }
};

TEST(ImportTransaction, ASecondImportKeepsTheFirstEarlierTextsAndCreationTime) {
  Home home;
  const fs::path config = home.file(ConfigFileKind::CODEX_CONFIG);
  test::write_file(config, OLD);
  MarkerSpy spy;

  // Imported as Codex Desktop, yet the manifest is read and recorded under Codex: both clients
  // share Codex's marker files, as the blocked Codex Desktop import further down also shows.
  auto first =
      run_import_transaction(home.paths, Client::CODEX_DESKTOP,
                             {{NEW, OLD, ConfigFileKind::CODEX_CONFIG},
                              {"{\"models\":[]}", std::nullopt, ConfigFileKind::CODEX_CATALOG}},
                             spy.fs);
  ASSERT_TRUE(first && *first) << (first ? "" : first.error());
  // On success the pending marker is removed, leaving only the manifest.
  EXPECT_FALSE(fs::exists(home.marker(Client::CODEX, MarkerFile::PENDING)));
  auto manifest = home.manifest(Client::CODEX);
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->client, Client::CODEX);
  ASSERT_EQ(manifest->entries.size(), 2u);
  EXPECT_EQ(manifest->entries[0].before, OLD);
  // The catalog did not exist, so its earlier text is recorded as none, and its hash is taken over
  // the text written.
  EXPECT_EQ(manifest->entries[1].before, std::nullopt);
  EXPECT_EQ(manifest->entries[1].after_hash, sha256_hex("{\"models\":[]}"));

  // Pretend the first import was long ago.
  manifest->created_at = 1000;
  test::write_file(home.marker(Client::CODEX, MarkerFile::MANIFEST), *serialize_backup(*manifest));

  const std::string newer = NEW + "# newer\n";
  // The plan expects NEW, the text the first import left.
  auto second = run_import_transaction(home.paths, Client::CODEX,
                                       {{newer, NEW, ConfigFileKind::CODEX_CONFIG},
                                        {"{}", std::nullopt, ConfigFileKind::CODEX_AUTH}},
                                       spy.fs);
  ASSERT_TRUE(second && *second);
  EXPECT_EQ(test::read_file(config), newer);
  auto merged = home.manifest(Client::CODEX);
  ASSERT_TRUE(merged);
  // The merged manifest keeps the older creation time, not the second import's.
  EXPECT_EQ(merged->created_at, 1000u);
  // The merge keeps the first import's entries in their order, updating the config entry in place:
  // its earlier text stays OLD, the first import's, while its hash follows the newest text. The
  // auth file, new to the manifest, is appended last.
  ASSERT_EQ(merged->entries.size(), 3u);
  EXPECT_EQ(merged->entries[0].kind, ConfigFileKind::CODEX_CONFIG);
  EXPECT_EQ(merged->entries[0].before, OLD);
  EXPECT_EQ(merged->entries[0].after_hash, sha256_hex(newer));
  EXPECT_EQ(merged->entries[1].kind, ConfigFileKind::CODEX_CATALOG);
  EXPECT_EQ(merged->entries[2].kind, ConfigFileKind::CODEX_AUTH);

  // The second import's pending marker held only its own earlier texts.
  ASSERT_EQ(spy.pending_texts.size(), 2u);
  auto pending = parse_backup(spy.pending_texts[1]);
  ASSERT_TRUE(pending);
  ASSERT_EQ(pending->entries.size(), 2u);
  EXPECT_EQ(pending->entries[0].before, NEW);
  EXPECT_EQ(pending->entries[1].before, std::nullopt);
}

// settings does not exist yet and vscode holds a text with a comment, so rolling back must both
// delete a file the import made and restore a text byte for byte.
TEST(ImportTransaction, AFailedSecondWriteRollsTheFirstBack) {
  Home home;
  const fs::path settings = home.file(ConfigFileKind::CLAUDE_SETTINGS);
  const fs::path vscode = home.file(ConfigFileKind::CLAUDE_VSCODE);
  test::write_file(vscode, "{\n  // mine\n}");
  platform::FileSystem fs = platform::file_system();
  auto real = fs.rename_temporary;
  fs.rename_temporary = [&](const platform::TemporaryFile& file,
                            const fs::path& target) -> platform::SysResult<void> {
    // Only the rename onto vscode fails, after the settings file, planned first, was renamed into
    // place.
    if (target == vscode) return std::unexpected(EACCES);
    return real(file, target);
  };
  auto failed = run_import_transaction(home.paths, Client::CLAUDE_VSCODE,
                                       {{NEW, std::nullopt, ConfigFileKind::CLAUDE_SETTINGS},
                                        {"{}", "{\n  // mine\n}", ConfigFileKind::CLAUDE_VSCODE}},
                                       fs);
  ASSERT_FALSE(failed);
  // The replace error is followed by a note that the files were restored.
  EXPECT_EQ(failed.error(),
            "无法替换 " + vscode.string() + "，请关闭占用文件的程序后重试。 已恢复导入前的文件。");
  // The settings file the import created is removed again.
  EXPECT_FALSE(fs::exists(settings));
  EXPECT_EQ(test::read_file(vscode), "{\n  // mine\n}");
  // Neither marker remains after a full roll-back, so the next import is not blocked.
  EXPECT_FALSE(fs::exists(home.marker(Client::CLAUDE_VSCODE, MarkerFile::PENDING)));
  EXPECT_FALSE(fs::exists(home.marker(Client::CLAUDE_VSCODE, MarkerFile::MANIFEST)));
}

// A written file given to another user before the roll-back reaches it stays theirs: the
// roll-back stops and keeps the marker.
TEST(ImportTransaction, TheRollBackTakesNoFileFromAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  constexpr uid_t OTHER = 54321;
  Home home;
  const fs::path settings = home.file(ConfigFileKind::CLAUDE_SETTINGS);
  const fs::path vscode = home.file(ConfigFileKind::CLAUDE_VSCODE);
  test::write_file(settings, OLD);
  test::write_file(vscode, "{}");
  platform::FileSystem fs = platform::file_system();
  auto real = fs.rename_temporary;
  fs.rename_temporary = [&](const platform::TemporaryFile& file,
                            const fs::path& target) -> platform::SysResult<void> {
    if (target != vscode) return real(file, target);
    // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void. The
    // settings file already holds NEW when it is given away.
    EXPECT_EQ(::chown(settings.c_str(), OTHER, OTHER), 0);
    return std::unexpected(EACCES);
  };
  auto failed = run_import_transaction(home.paths, Client::CLAUDE_VSCODE,
                                       {{NEW, OLD, ConfigFileKind::CLAUDE_SETTINGS},
                                        {"{\"a\": 1}", "{}", ConfigFileKind::CLAUDE_VSCODE}},
                                       fs);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "无法替换 " + vscode.string() +
                                "，请关闭占用文件的程序后重试。 备份已保留，请先点击恢复配置。");
  // The roll-back leaves NEW and the other user's ownership in place and keeps the pending marker,
  // so the message points to restoring.
  EXPECT_EQ(test::read_file(settings), NEW);
  struct stat info;
  ASSERT_EQ(::stat(settings.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, OTHER);
  EXPECT_TRUE(fs::exists(home.marker(Client::CLAUDE_VSCODE, MarkerFile::PENDING)));
}

TEST(ImportTransaction, AClientWritingDuringTheCommitKeepsTheMarker) {
  Home home;
  const fs::path config = home.file(ConfigFileKind::CODEX_CONFIG);
  const fs::path auth = home.file(ConfigFileKind::CODEX_AUTH);
  test::write_file(config, OLD);
  test::write_file(auth, "{\"token\": 1}");
  platform::FileSystem fs = platform::file_system();
  auto real = fs.rename_temporary;
  // The real rename runs first, so the client's write lands after config is replaced and before
  // auth is.
  fs.rename_temporary = [&](const platform::TemporaryFile& file, const fs::path& target) {
    auto done = real(file, target);
    if (target == config) test::write_file(auth, "{\"token\": 2}");  // the client, meanwhile
    return done;
  };
  auto failed = run_import_transaction(home.paths, Client::CODEX,
                                       {{NEW, OLD, ConfigFileKind::CODEX_CONFIG},
                                        {"{}", "{\"token\": 1}", ConfigFileKind::CODEX_AUTH}},
                                       fs);
  ASSERT_FALSE(failed);
  // The import stops without restoring: config keeps NEW, auth keeps the client's newer text, and
  // the pending marker stays.
  EXPECT_EQ(failed.error(), "配置被其他程序修改，导入已停止。 备份已保留，请先点击恢复配置。");
  EXPECT_EQ(test::read_file(config), NEW);
  EXPECT_EQ(test::read_file(auth), "{\"token\": 2}");
  EXPECT_TRUE(fs::exists(home.marker(Client::CODEX, MarkerFile::PENDING)));

  // The pending marker left under Codex also blocks a Codex Desktop import.
  auto next = run_import_transaction(home.paths, Client::CODEX_DESKTOP,
                                     {{OLD, NEW, ConfigFileKind::CODEX_CONFIG}});
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error(), "上次导入被中断，请先点击恢复配置。");
}

// A disk that silently alters what is written to a client file: the import does not report
// success, and the roll-back leaves alone a file that is neither as before nor as planned.
TEST(ImportTransaction, AWrittenFileThatDoesNotReadBackFailsTheImport) {
  Home home;
  const fs::path settings = home.file(ConfigFileKind::CLAUDE_SETTINGS);
  test::write_file(settings, OLD);
  platform::FileSystem fs = platform::file_system();
  auto real = fs.write_temporary;
  fs.write_temporary = [&](const platform::TemporaryFile& file, std::string_view bytes) {
    // Only temporaries named after settings.json are altered; marker and manifest temporaries pass
    // through unchanged.
    if (!file.path.filename().string().starts_with(".settings.json.")) return real(file, bytes);
    std::string altered(bytes);
    // NEW ends in "\r\n", so the last '\n' becomes a space: the same length, but neither OLD nor
    // NEW.
    altered.back() = ' ';
    return real(file, altered);
  };
  auto failed = run_import_transaction(home.paths, Client::CLAUDE,
                                       {{NEW, OLD, ConfigFileKind::CLAUDE_SETTINGS}}, fs);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(),
            "写入后的配置校验失败，正在恢复原配置。 备份已保留，请先点击恢复配置。");
  // The import never committed: the pending marker stays and no manifest was written.
  EXPECT_TRUE(fs::exists(home.marker(Client::CLAUDE, MarkerFile::PENDING)));
  EXPECT_FALSE(fs::exists(home.marker(Client::CLAUDE, MarkerFile::MANIFEST)));
}

// Two files written, the manifest cannot be, and meanwhile the user edits the first file: the
// roll-back restores neither, rather than the second one and then stopping at the first.
TEST(ImportTransaction, TheRollBackChecksEveryFileBeforeRestoringAny) {
  Home home;
  const fs::path settings = home.file(ConfigFileKind::CLAUDE_SETTINGS);
  const fs::path vscode = home.file(ConfigFileKind::CLAUDE_VSCODE);
  // The manifest's rename is the step made to fail.
  const fs::path manifest = home.marker(Client::CLAUDE_VSCODE, MarkerFile::MANIFEST);
  test::write_file(settings, OLD);
  test::write_file(vscode, "{\n  // mine\n}");
  platform::FileSystem fs = platform::file_system();
  auto real = fs.rename_temporary;
  fs.rename_temporary = [&](const platform::TemporaryFile& file,
                            const fs::path& target) -> platform::SysResult<void> {
    // Every other rename is real, so both client files are already replaced when the manifest
    // rename fails.
    if (target != manifest) return real(file, target);
    // The user's edit lands just as the manifest would be committed, after both client files were
    // written.
    test::write_file(settings, "{\n  \"model\": \"mine\"\n}");  // the user, meanwhile
    return std::unexpected(EACCES);
  };
  auto failed = run_import_transaction(home.paths, Client::CLAUDE_VSCODE,
                                       {{NEW, OLD, ConfigFileKind::CLAUDE_SETTINGS},
                                        {"{}", "{\n  // mine\n}", ConfigFileKind::CLAUDE_VSCODE}},
                                       fs);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "无法替换 " + manifest.string() +
                                "，请关闭占用文件的程序后重试。 备份已保留，请先点击恢复配置。");
  EXPECT_EQ(test::read_file(settings), "{\n  \"model\": \"mine\"\n}");
  // vscode still holds the import's text: it could have been restored alone, but the check of
  // settings stopped the roll-back first.
  EXPECT_EQ(test::read_file(vscode), "{}");

  const fs::path pending = home.marker(Client::CLAUDE_VSCODE, MarkerFile::PENDING);
  ASSERT_TRUE(fs::exists(pending));
  // Rolling back again from the kept marker gives the same verdict and still keeps the marker and
  // vscode as they were.
  auto again = roll_back_import(home.paths, Client::CLAUDE_VSCODE, pending);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(),
            "导入后配置又被修改过，自动恢复已停止，以保留你的新改动。备份仍在 .fernlark-connect "
            "目录。");
  EXPECT_EQ(test::read_file(vscode), "{}");
  EXPECT_TRUE(fs::exists(pending));
}

// Every entry under the home folder but the backup folder, with its permissions and contents.
std::map<std::string, std::string> client_tree(const Home& home) {
  // Keyed by full path. Each value is the mode, plus the contents for a regular file, so a folder
  // the import made shows up as an extra key.
  std::map<std::string, std::string> tree;
  for (auto it = fs::recursive_directory_iterator(home.dir.path());
       it != fs::recursive_directory_iterator(); ++it) {
    // The backup folder and everything below it are left out, since a rolled-back import may keep
    // files there.
    if (it->path() == home.paths.backup_dir) {
      it.disable_recursion_pending();
      continue;
    }
    std::string text = std::to_string(mode_of(it->path()));
    if (it->is_regular_file()) text += " " + test::read_file(it->path());
    tree[it->path().string()] = text;
  }
  return tree;
}

// An import that fails after writing and rolls back says it put the files back as they were: each
// file with its permission bits as well as its text, and without the folders it made for new
// files. The fault falls on each step in turn from the first write of a client file on.
TEST(ImportTransaction, ARolledBackImportLeavesEveryFileAndFolderAsItWas) {
  struct Case {
    const char* name;
    Client client;
    std::vector<std::pair<ConfigFileKind, std::uint32_t>> existing;  // with their modes
    std::vector<ConfigFileKind> made;                                // new files
  } cases[] = {
      {"Claude Desktop with a new configLibrary",
       Client::CLAUDE_DESKTOP,
       {{ConfigFileKind::CLAUDE_DESKTOP_CONFIG, 0644}},
       {ConfigFileKind::CLAUDE_THREEP_CONFIG, ConfigFileKind::CLAUDE_DESKTOP_PROFILE,
        ConfigFileKind::CLAUDE_DESKTOP_META}},
      {"Claude Code in VS Code with a new ~/.claude",
       Client::CLAUDE_VSCODE,
       {{ConfigFileKind::CLAUDE_VSCODE, 0664}},
       {ConfigFileKind::CLAUDE_SETTINGS}},
      {"Codex with files of two modes",
       Client::CODEX,
       {{ConfigFileKind::CODEX_CONFIG, 0644}, {ConfigFileKind::CODEX_AUTH, 0640}},
       {ConfigFileKind::CODEX_CATALOG}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Run once per home, so every run, counting or faulty, starts from the same files, modes and
    // plan.
    auto prepare = [&](const Home& home) {
      std::vector<PlannedWrite> writes;
      for (const auto& [kind, mode] : c.existing) {
        test::write_file(home.file(kind), OLD);
        fs::permissions(home.file(kind), static_cast<fs::perms>(mode));
        writes.push_back({NEW, OLD, kind});
      }
      for (ConfigFileKind kind : c.made) writes.push_back({NEW, std::nullopt, kind});
      return writes;
    };
    // The step count FaultyFileSystem reports at the first rename outside the backup folder, i.e.
    // the first write of a client file; the fault loop starts there.
    int first_write = -1;
    {
      Home home;
      auto writes = prepare(home);
      test::FaultyFileSystem counting;
      platform::FileSystem fs = counting.fs();
      // The wrapper still calls the counting file system's own rename, so the count includes every
      // rename.
      fs.rename_temporary = [&](const platform::TemporaryFile& file, const fs::path& target) {
        if (first_write < 0 && target.parent_path() != home.paths.backup_dir)
          first_write = counting.steps();
        return counting.fs().rename_temporary(file, target);
      };
      // Without faults the import must succeed, with at least one step before the first client
      // write.
      ASSERT_TRUE(run_import_transaction(home.paths, c.client, writes, fs));
      ASSERT_GT(first_write, 0);
    }
    int rolled_back = 0;
    // There is no bound: the loop ends once a fault at step never fires, i.e. the step lies past
    // the last one the import takes, and that run must succeed.
    for (int step = first_write;; ++step) {
      SCOPED_TRACE("the fault at step " + std::to_string(step));
      Home home;
      const std::vector<PlannedWrite> writes = prepare(home);
      const auto before = client_tree(home);
      // Fails only the given step.
      test::FaultyFileSystem faulty({step});
      auto done = run_import_transaction(home.paths, c.client, writes, faulty.fs());
      if (!faulty.any_failed()) {
        ASSERT_TRUE(done && *done) << (done ? "" : done.error());
        break;
      }
      // A step the import can do without, or one after which nothing can be put back safely.
      if (done || done.error().ends_with(" 备份已保留，请先点击恢复配置。")) continue;
      // Any other failure must claim a full restore and leave every path, mode and text exactly as
      // before, with no new folders.
      EXPECT_TRUE(done.error().ends_with(" 已恢复导入前的文件。")) << done.error();
      EXPECT_EQ(client_tree(home), before) << done.error();
      ++rolled_back;
    }
    // At least one fault per case led to a full roll-back, so the comparison above was made.
    EXPECT_GT(rolled_back, 0);
  }
}

}  // namespace
}  // namespace connector::storage
