// Guarded reads and writes: absence, the 8 MiB bound, exact text, links, special files,
// permissions, temporary files, and the import lock held by another process.
#include "storage/guarded_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "storage/import_lock.h"
#include "support/faulty_file_system.h"
#include "support/test_support.h"

namespace connector::storage {
namespace {

namespace fs = std::filesystem;
using test::mode_of;
using test::TempDir;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReadClientFile, AbsentWhenTheFileOrAFolderOnItsWayIsMissing) {
  TempDir dir;
  test::write_file(dir.path() / "file", "x");
  for (const fs::path& path :
       {dir.path() / "settings.json", dir.path() / "no" / "such" / "settings.json",
        dir.path() / "file" / "settings.json"}) {
    SCOPED_TRACE(path.string());
    auto read = read_client_file(path, dir.path());
    ASSERT_TRUE(read) << read.error();
    EXPECT_FALSE(read->has_value());
  }
}

TEST(ReadClientFile, ReturnsTheExactText) {
  TempDir dir;
  const std::string texts[] = {"", "\xEF\xBB\xBF{\r\n}\r\n", "// \xE8\x89\xB2\n{}", "{}\r"};
  for (const auto& text : texts) {
    test::write_file(dir.path() / "settings.json", text);
    auto read = read_client_file(dir.path() / "settings.json", dir.path());
    ASSERT_TRUE(read && read->has_value());
    EXPECT_EQ(**read, text);
  }
}

TEST(ReadClientFile, SizeBoundIsEightMebibytes) {
  TempDir dir;
  fs::path path = dir.path() / "settings.json";
  std::string text(8388608, ' ');
  test::write_file(path, text);
  auto read = read_client_file(path, dir.path());
  ASSERT_TRUE(read && read->has_value());
  EXPECT_EQ((*read)->size(), 8388608u);

  test::write_file(path, text + ' ');
  read = read_client_file(path, dir.path());
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), path.string() + " 超过配置文件大小限制。");
}

TEST(ReadClientFile, RefusesWhatIsNotRegularUtf8Text) {
  TempDir dir;
  test::write_file(dir.path() / "bad.json", "{\"a\": \"\xC0\xAF\"}");
  fs::create_directories(dir.path() / "folder.json");
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.json").c_str(), 0600), 0);
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socket_path = (dir.path() / "socket.json").string();
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  // A pipe nobody writes to would block a plain open; the read must answer at once.
  for (const char* name : {"bad.json", "folder.json", "pipe.json", "socket.json", "/dev/null"}) {
    fs::path path = name[0] == '/' ? fs::path(name) : dir.path() / name;
    auto read = read_client_file(path, dir.path());
    ASSERT_FALSE(read) << name;
    EXPECT_EQ(read.error(), "无法读取 " + path.string() + "，请检查文件权限与 UTF-8 编码。");
  }
  ::close(sock);
}

TEST(ReadClientFile, MetadataFailureIsNotAbsence) {
  TempDir dir;
  test::write_file(dir.path() / "settings.json", "{}");
  test::FaultyFileSystem faulty({0});  // the metadata read, after the link checks
  auto read = read_client_file(dir.path() / "settings.json", dir.path(), faulty.fs());
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "无法读取 " + (dir.path() / "settings.json").string() + "。");
}

TEST(GuardedFiles, RefuseLinkedFilesAndLinkedFoldersForReadingAndWriting) {
  TempDir dir;
  test::write_file(dir.path() / "real" / "settings.json", "{}");
  fs::create_symlink(dir.path() / "real" / "settings.json", dir.path() / "linked.json");
  fs::create_symlink(dir.path() / "nowhere.json", dir.path() / "dangling.json");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "linked-folder");
  fs::create_directory(dir.path() / "real" / "sub");
  fs::create_directory(dir.path() / "plain");
  fs::create_directory_symlink(dir.path() / "real" / "sub", dir.path() / "plain" / "linked-sub");

  // "." and ".." are taken after the link before them, so they do not hide it.
  struct Case {
    fs::path path;
    fs::path named;
  } cases[] = {
      {dir.path() / "linked.json", dir.path() / "linked.json"},
      {dir.path() / "dangling.json", dir.path() / "dangling.json"},
      {dir.path() / "linked-folder" / "settings.json", dir.path() / "linked-folder"},
      {dir.path() / "linked-folder" / "." / "settings.json", dir.path() / "linked-folder"},
      {dir.path() / "linked-folder" / "sub" / ".." / "settings.json", dir.path() / "linked-folder"},
      {dir.path() / "plain" / "linked-sub" / ".." / "settings.json",
       dir.path() / "plain" / "linked-sub"},
      {dir.path() / "linked.json" / ".", dir.path() / "linked.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    const std::string refusal = c.named.string() + " 是符号链接，首版不会修改它。";
    auto read = read_client_file(c.path, dir.path());
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), refusal);
    auto written = write_file_atomic(c.path, "{\"new\": 1}");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), refusal);
  }
  EXPECT_EQ(test::read_file(dir.path() / "real" / "settings.json"), "{}");
  EXPECT_FALSE(fs::exists(dir.path() / "nowhere.json"));
}

TEST(GuardedFiles, PathsInMessagesAreValidUtf8) {
  TempDir dir;
  fs::path path = dir.path() / "caf\xE9" / "x.json";
  test::write_file(path, std::string(8388609, ' '));
  auto read = read_client_file(path, dir.path());
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(),
            (dir.path() / "caf\xEF\xBF\xBD" / "x.json").string() + " 超过配置文件大小限制。");
}

TEST(WriteFileAtomic, WritesExactBytesIntoNewOwnerOnlyFoldersAndFiles) {
  TempDir dir;
  const fs::path target = dir.path() / "a" / "b" / "settings.json";
  const std::string text = "\xEF\xBB\xBF{\r\n  \"k\": \"\xE8\x89\xB2\"\r\n}";
  ASSERT_TRUE(write_file_atomic(target, text));
  EXPECT_EQ(test::read_file(target), text);
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(mode_of(dir.path() / "a"), 0700u);
  EXPECT_EQ(mode_of(dir.path() / "a" / "b"), 0700u);
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"settings.json"});
}

TEST(WriteFileAtomic, ReplacingKeepsTheOwnersPermissionBitsOnly) {
  TempDir dir;
  const fs::path target = dir.path() / "config.toml";
  const std::uint32_t modes[][2] = {{0640, 0600}, {0644, 0600}, {0666, 0600},
                                    {0755, 0700}, {0600, 0600}, {04700, 0700}};
  for (const auto& [before, after] : modes) {
    SCOPED_TRACE(before);
    test::write_file(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), before), 0);
    ASSERT_TRUE(write_file_atomic(target, "new"));
    EXPECT_EQ(test::read_file(target), "new");
    EXPECT_EQ(mode_of(target), after);
  }

  // The tool's own files are owner-only whatever was there.
  const fs::path manifest = dir.path() / "claude.backup.json";
  test::write_file(manifest, "{}");
  fs::permissions(manifest, static_cast<fs::perms>(0644));
  ASSERT_TRUE(write_private_file_atomic(manifest, "{\"version\":1}"));
  EXPECT_EQ(mode_of(manifest), 0600u);
}

// The way out names what the owner lacks: a file without read permission either could not even be
// read after "chmod u+w".
TEST(WriteFileAtomic, RefusesAFileItsOwnerMayNotWrite) {
  struct Case {
    std::uint32_t mode;
    std::string refusal;  // after the path; "{}" stands for the path
  } cases[] = {
      {0444, " 是只读文件，未修改任何配置。如需写入，请先恢复它的写权限（chmod u+w）后重试。"},
      {0000, " 无法读写，未修改任何配置。请先恢复它的读写权限（chmod u+rw {}）后重试。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TempDir dir;
    const fs::path target = dir.path() / "auth.json";
    test::write_file(target, "old");
    fs::permissions(target, static_cast<fs::perms>(c.mode));
    auto written = write_file_atomic(target, "new");
    ASSERT_FALSE(written);
    std::string refusal = c.refusal;
    if (auto at = refusal.find("{}"); at != std::string::npos)
      refusal.replace(at, 2, target.string());
    EXPECT_EQ(written.error(), target.string() + refusal);
    EXPECT_EQ(mode_of(target), c.mode);
    fs::permissions(target, static_cast<fs::perms>(0600));
    EXPECT_EQ(test::read_file(target), "old");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"auth.json"});
  }
}

// What the tool writes is the running user's: written over another user's file, or into another
// user's folder, it would leave them a file they cannot use. The sticky bit does not hold against
// a folder's owner: another user's sticky folder is theirs, and only root's (such as /tmp) is
// shared.
TEST(WriteFileAtomic, NothingChangesHands) {
  if (::geteuid() != 0) GTEST_SKIP() << "files of another user need root";
  constexpr uid_t OTHER = 54321;
  // Taking it over would make what they put there the user's own.
  const std::string file_refusal = " 属于其他用户，未修改任何配置。请确认来源并将它移走后重试。";
  const std::string folder_refusal =
      " 属于其他用户，未修改任何配置。请以该目录的所有者运行本工具后重试。";
  struct Case {
    const char* name;
    const char* target;    // under the folder of the case
    bool foreign_file;     // the target exists and is another user's
    std::uint32_t folder;  // the mode of the folder, another user's unless 0
    const char* refused;   // the path the refusal names, under the folder; nothing: written
  } cases[] = {
      {"another user's file", "settings.json", true, 0, "settings.json"},
      {"into another user's folder", "settings.json", false, 0755, ""},
      {"below another user's folder", "a/b/settings.json", false, 0755, ""},
      {"into another user's sticky folder", "settings.json", false, 01777, ""},
      {"below another user's sticky folder", "a/settings.json", false, 01777, ""},
  };
  for (auto write : {write_file_atomic, write_private_file_atomic}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      TempDir dir;
      const fs::path folder = dir.path() / "folder";
      fs::create_directory(folder);
      const fs::path target = folder / c.target;
      if (c.foreign_file) {
        test::write_file(target, "theirs");
        ASSERT_EQ(::chown(target.c_str(), OTHER, OTHER), 0);
      }
      if (c.folder != 0) {
        ASSERT_EQ(::chown(folder.c_str(), OTHER, OTHER), 0);
        fs::permissions(folder, static_cast<fs::perms>(c.folder));
      }
      auto written = write(target, "mine", platform::file_system());
      if (!c.refused) {
        ASSERT_TRUE(written) << written.error();
        struct stat info;
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, ::geteuid());
        continue;
      }
      ASSERT_FALSE(written);
      const fs::path named = std::string_view(c.refused).empty() ? folder : folder / c.refused;
      EXPECT_EQ(written.error(), named.string() + (c.foreign_file ? file_refusal : folder_refusal));
      if (c.foreign_file) {
        EXPECT_EQ(test::read_file(target), "theirs");
        struct stat info;
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, OTHER);
        EXPECT_EQ(names_in(folder), std::vector<std::string>{"settings.json"});
      } else {
        EXPECT_TRUE(fs::is_empty(folder));
      }
    }
  }
}

// A folder found missing by the checks can be made by another user before the tool makes it (in
// root's sticky folder anyone may): a folder that mkdir finds there is judged as one the tool did
// not make, and nothing is written into another user's folder or behind a link put in its place.
// A link on the way that leads nowhere is named, not a folder that could not be made.
TEST(WriteFileAtomic, AFolderFoundMadeByAnotherIsJudgedBeforeAnythingIsWrittenIntoIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root";
  constexpr uid_t OTHER = 54321;
  TempDir dir;
  const fs::path shared = dir.path() / "tmp";
  fs::create_directory(shared);
  fs::permissions(shared, static_cast<fs::perms>(01777));
  fs::create_directory(dir.path() / "theirs");
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;  // what appears at the folder before mkdir
    std::string refusal;                         // after the folder's path
  } cases[] = {
      {"another user's folder",
       [](const fs::path& folder) {
         fs::create_directory(folder);
         ASSERT_EQ(::chown(folder.c_str(), OTHER, OTHER), 0);
       },
       " 属于其他用户，未修改任何配置。请以该目录的所有者运行本工具后重试。"},
      {"a folder everyone may write",
       [](const fs::path& folder) {
         fs::create_directory(folder);
         fs::permissions(folder, static_cast<fs::perms>(0777));
       },
       " 可被其他用户写入，未修改任何配置。请先收回其他用户对该目录的写权限（chmod o-w " +
           (shared / "codex").string() + "）后重试。"},
      {"a link to another user's folder",
       [&](const fs::path& folder) { fs::create_directory_symlink(dir.path() / "theirs", folder); },
       " 是符号链接，首版不会修改它。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = shared / "codex";
    platform::FileSystem racing = platform::file_system();
    racing.create_directory = [&](const fs::path& path) -> platform::SysResult<void> {
      if (path == folder) c.plant(path);
      return platform::file_system().create_directory(path);
    };
    auto written = write_file_atomic(folder / "config.toml", "key = 1\n", racing);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), folder.string() + c.refusal);
    EXPECT_TRUE(fs::is_empty(dir.path() / "theirs"));
    if (!fs::is_symlink(folder)) {
      EXPECT_TRUE(fs::is_empty(folder));
    }
    fs::remove(folder);
  }

  fs::create_directory_symlink(dir.path() / "nothere", dir.path() / "dang");
  auto written = write_file_atomic(dir.path() / "dang/codex/config.toml", "key = 1\n");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), (dir.path() / "dang").string() +
                                 " 是指向不存在位置的符号链接，未修改任何配置。请修正或删除该链接"
                                 "后重试。");
  EXPECT_FALSE(fs::exists(dir.path() / "nothere"));
}

TEST(WriteFileAtomic, RefusesATargetWithoutAFolderAndAFolderThatCannotBeMade) {
  TempDir dir;
  auto written = write_file_atomic("settings.json", "{}");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "配置路径无效。");

  test::write_file(dir.path() / "file", "x");
  written = write_file_atomic(dir.path() / "file" / "sub" / "settings.json", "{}");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "无法创建 " + (dir.path() / "file" / "sub").string() + "。");
}

TEST(WriteFileAtomic, RemovesTemporariesLeftBesideTheTargetOnly) {
  TempDir dir;
  test::write_file(dir.path() / ".settings.json.connect-tmp.Ab12Cd", "half");
  test::write_file(dir.path() / ".settings.json.connect-tmp.mine", "user's");
  test::write_file(dir.path() / ".other.json.connect-tmp.Ab12Cd", "another target's");
  ASSERT_TRUE(write_file_atomic(dir.path() / "settings.json", "{}"));
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{".other.json.connect-tmp.Ab12Cd",
                                      ".settings.json.connect-tmp.mine", "settings.json"}));
}

// What keeps a file whole across a power cut: the new bytes are on the disk before the temporary
// file replaces the target, and the folder's new entry is on the disk after.
TEST(WriteFileAtomic, SyncsTheFileBeforeTheRenameAndTheFolderAfterIt) {
  TempDir dir;
  std::vector<std::string> calls;
  platform::FileSystem fs = platform::file_system();
  auto real = fs;
  fs.create_temporary = [&](const fs::path& folder, std::string_view prefix,
                            const platform::FileStatus* keep) {
    auto made = real.create_temporary(folder, prefix, keep);
    calls.push_back("create in " + folder.filename().string());
    return made;
  };
  fs.write_temporary = [&](const platform::TemporaryFile& file, std::string_view bytes) {
    calls.push_back("write " + std::string(bytes));
    return real.write_temporary(file, bytes);
  };
  fs.sync_temporary = [&](platform::TemporaryFile& file) {
    calls.push_back("sync the temporary file");
    return real.sync_temporary(file);
  };
  fs.rename_temporary = [&](const platform::TemporaryFile& file, const fs::path& target) {
    calls.push_back("rename to " + target.filename().string());
    return real.rename_temporary(file, target);
  };
  fs.sync_directory = [&](const fs::path& folder) {
    calls.push_back("sync " + folder.filename().string());
    return real.sync_directory(folder);
  };
  const fs::path folder = dir.path() / "claude";
  fs::create_directories(folder);
  test::write_file(folder / "settings.json", "old");

  for (auto write : {write_file_atomic, write_private_file_atomic}) {
    for (const char* name : {"settings.json", "new.json"}) {
      SCOPED_TRACE(name);
      calls.clear();
      ASSERT_TRUE(write(folder / name, "{}", fs));
      EXPECT_EQ(calls,
                (std::vector<std::string>{"create in claude", "write {}", "sync the temporary file",
                                          "rename to " + std::string(name), "sync claude"}));
      EXPECT_EQ(test::read_file(folder / name), "{}");
    }
  }
}

// A rename the system refuses names the cause it gave, found in the attributes of the file and of
// its folder, instead of a program that holds the file; the file stays as it was.
TEST(WriteFileAtomic, AReplaceTheSystemRefusesNamesTheCauseItGave) {
  TempDir dir;
  const fs::path target = dir.path() / "config.toml";
  const std::string t = target.string();
  const std::string f = dir.path().string();
  const platform::FileAttributes none;
  const platform::FileAttributes immutable{.immutable = true};
  const platform::FileAttributes append_only{.append_only = true};
  struct Case {
    int error;
    platform::FileAttributes file;
    platform::FileAttributes folder;
    std::string message;
  } cases[] = {
      {EPERM, immutable, none,
       "无法替换 " + t + "，它设有不可修改属性（immutable）。请先解除该属性（chattr -i " + t +
           "）后重试。"},
      {EPERM, append_only, none,
       "无法替换 " + t + "，它设有只可追加属性（append-only）。请先解除该属性（chattr -a " + t +
           "）后重试。"},
      {EPERM, none, immutable,
       "无法替换 " + t + "，它所在的目录 " + f +
           " 设有不可修改属性（immutable）。请先解除该属性（chattr -i " + f + "）后重试。"},
      {EPERM, none, none,
       "无法替换 " + t + "，系统不允许替换它。请用 lsattr 检查它和所在目录的属性后重试。"},
      {EBUSY, none, none,
       "无法替换 " + t + "，它是挂载点，无法被替换。请先卸载它（umount " + t + "）后重试。"},
      {EROFS, none, none,
       "无法替换 " + t + "，它位于只读文件系统。请先将该文件系统重新挂载为可写后重试。"},
      {EIO, immutable, immutable, "无法替换 " + t + "，请关闭占用文件的程序后重试。"},
  };
  test::write_file(target, "old");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    platform::FileSystem fs = platform::file_system();
    fs.rename_temporary = [&](const platform::TemporaryFile&,
                              const fs::path&) -> platform::SysResult<void> {
      return std::unexpected(c.error);
    };
    fs.attributes = [&](const fs::path& path) -> platform::SysResult<platform::FileAttributes> {
      return path == target ? c.file : c.folder;
    };
    auto written = write_file_atomic(target, "new", fs);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), c.message);
    EXPECT_EQ(test::read_file(target), "old");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"config.toml"});
  }
}

// The same with the system's own answer, where the test may set the flag.
TEST(WriteFileAtomic, AnImmutableFileIsNamedAsSuch) {
  TempDir dir;
  const fs::path target = dir.path() / "settings.json";
  test::write_file(target, "old");
  auto set_immutable = [&](bool on) { return test::change_file_flag(target, FS_IMMUTABLE_FL, on); };
  if (!set_immutable(true))
    GTEST_SKIP() << "the test may not set the immutable flag here (it needs root and a file "
                    "system that keeps it)";
  auto written = write_file_atomic(target, "new");
  set_immutable(false);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "无法替换 " + target.string() +
                                 "，它设有不可修改属性（immutable）。请先解除该属性（chattr -i " +
                                 target.string() + "）后重试。");
  EXPECT_EQ(test::read_file(target), "old");
}

// What the tool makes for itself keeps the modes it needs whatever the umask takes: a folder it
// could not write, or a file the next run could not read, would refuse the user's next import.
TEST(WriteFileAtomic, TheToolsOwnFoldersAndFilesHaveTheirModesWhateverTheUmask) {
  for (mode_t mask : {0277, 0777}) {
    SCOPED_TRACE(mask == 0277 ? "umask 0277" : "umask 0777");
    TempDir dir;
    const ClientPaths paths = default_client_paths(dir.path());
    const mode_t earlier = ::umask(mask);
    const bool made = ensure_directory(dir.path() / "a" / "b").has_value() &&
                      write_file_atomic(dir.path() / "a" / "client.json", "{}").has_value() &&
                      write_private_file_atomic(dir.path() / "a" / "own.json", "{}").has_value();
    auto lock = acquire_import_lock(paths);
    ::umask(earlier);
    ASSERT_TRUE(made);
    ASSERT_TRUE(lock) << lock.error();
    for (const auto& [path, mode] :
         std::vector<std::pair<fs::path, std::uint32_t>>{{dir.path() / "a", 0700},
                                                         {dir.path() / "a" / "b", 0700},
                                                         {dir.path() / "a" / "client.json", 0600},
                                                         {dir.path() / "a" / "own.json", 0600},
                                                         {paths.backup_dir, 0700},
                                                         {paths.backup_dir / "write.lock", 0600}}) {
      EXPECT_EQ(mode_of(path), mode) << path;
    }
  }
}

TEST(Sha256Hex, IsLowerCaseHexOfTheBytes) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(FileModifiedSecs, IsTheModificationTimeOrNothing) {
  TempDir dir;
  test::write_file(dir.path() / "f", "x");
  fs::last_write_time(dir.path() / "f",
                      fs::file_time_type::clock::from_sys(
                          std::chrono::sys_seconds(std::chrono::seconds(1700000000)) +
                          std::chrono::milliseconds(900)));
  EXPECT_EQ(file_modified_secs(dir.path() / "f"), 1700000000u);
  EXPECT_EQ(file_modified_secs(dir.path() / "missing"), std::nullopt);
}

// The lock is held by a real second process, as two running copies of the tool would.
TEST(AcquireImportLock, ASecondProcessIsRefusedUntilTheFirstLetsGo) {
  TempDir dir;
  ClientPaths paths = default_client_paths(dir.path());
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto lock = acquire_import_lock(paths);
    char byte = lock ? '1' : '0';
    (void)!::write(ready[1], &byte, 1);
    (void)!::read(release[0], &byte, 1);
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, '1');

  auto refused = acquire_import_lock(paths);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "另一个导入操作正在进行，请稍后重试。");

  (void)!::write(release[1], "x", 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(fs::exists(paths.backup_dir / "write.lock"));
  EXPECT_EQ(mode_of(paths.backup_dir), 0700u);
  EXPECT_EQ(mode_of(paths.backup_dir / "write.lock"), 0600u);
  {
    auto taken = acquire_import_lock(paths);
    ASSERT_TRUE(taken) << taken.error();
  }
  EXPECT_TRUE(acquire_import_lock(paths));
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

// A lock file of another user cannot be opened: it is named with the way out. One left by an
// earlier run as root is taken back; one of another user is not taken over.
TEST(AcquireImportLock, RefusesALockFileOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "a file of another user needs root";
  constexpr uid_t USER = 54322;
  struct Case {
    uid_t acting;  // the user the file system reports, who owns the home
    uid_t owner;   // of the lock file
    std::string refusal;
  } cases[] = {
      {USER, 0, " 属于其他用户，未修改任何配置。请先将它的所有者改为当前用户（chown）后重试。"},
      {0, 54321, " 属于其他用户，未修改任何配置。请确认来源并将它移走后重试。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owner);
    TempDir dir;
    ClientPaths paths = default_client_paths(dir.path());
    fs::create_directories(paths.backup_dir);
    fs::permissions(paths.backup_dir, static_cast<fs::perms>(0700));
    const fs::path lock_path = paths.backup_dir / "write.lock";
    test::write_file(lock_path, "");
    fs::permissions(lock_path, static_cast<fs::perms>(0600));
    for (const fs::path& mine : {dir.path(), paths.backup_dir})
      ASSERT_EQ(::chown(mine.c_str(), c.acting, c.acting), 0);
    ASSERT_EQ(::chown(lock_path.c_str(), c.owner, c.owner), 0);
    platform::FileSystem acting = platform::file_system();
    acting.effective_user = [&] { return c.acting; };
    auto lock = acquire_import_lock(paths, acting);
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error(), lock_path.string() + c.refusal);
  }
}

TEST(AcquireImportLock, RefusesALinkedLockFile) {
  TempDir dir;
  ClientPaths paths = default_client_paths(dir.path());
  fs::create_directories(paths.backup_dir);
  fs::create_symlink(dir.path() / "elsewhere", paths.backup_dir / "write.lock");
  auto lock = acquire_import_lock(paths);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error(),
            (paths.backup_dir / "write.lock").string() + " 是符号链接，首版不会修改它。");
}

}  // namespace
}  // namespace connector::storage
