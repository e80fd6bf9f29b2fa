// The trust rules: whom a write may take a file from or leave a file to, and the way out each
// refusal names.
#include "storage/trust_rules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "storage/write_checks.h"
#include "support/test_support.h"

namespace connector::storage {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

const std::string TAKE_BACK =
    " 属于其他用户，未修改任何配置。请先将该目录及其中文件的所有者改为当前用户（chown -R）后重试。";
const std::string MOVE_AWAY = " 属于其他用户，未修改任何配置。请确认来源并将该目录移走后重试。";
const std::string RUN_AS_OWNER =
    " 属于其他用户，未修改任何配置。请以该目录的所有者运行本工具后重试。";
const std::string LEADS_NOWHERE =
    " 是指向不存在位置的符号链接，未修改任何配置。请修正或删除该链接后重试。";
const std::string LOOPS = " 是循环的符号链接，未修改任何配置。请修正或删除该链接后重试。";
// After the path; "{}" stands for the path again.
const std::string OTHERS_MAY_WRITE =
    " 可被其他用户写入，未修改任何配置。请先收回其他用户对该目录的写权限（chmod o-w {}）后重试。";

struct Folder {
  const char* path;  // under the case's folder
  uid_t owner;
  std::uint32_t mode;
  const char* link_to = nullptr;  // under the case's folder: a link to it instead of a folder
};

// Makes the folders in order under `root`, each with its owner and mode.
void make_folders(const fs::path& root, const std::vector<Folder>& folders) {
  for (const Folder& folder : folders) {
    const fs::path path = root / folder.path;
    if (folder.link_to) {
      fs::create_directory_symlink(root / folder.link_to, path);
      ASSERT_EQ(::lchown(path.c_str(), folder.owner, folder.owner), 0);
      continue;
    }
    fs::create_directory(path);
    ASSERT_EQ(::chown(path.c_str(), folder.owner, folder.owner), 0);
    fs::permissions(path, static_cast<fs::perms>(folder.mode));
  }
}

// The refusal that names `folder` with `advice`.
std::string refusal_of(const fs::path& folder, const std::string& advice) {
  std::string text = folder.string() + advice;
  if (auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, folder.string());
  return text;
}

// A folder of another user is refused with the way out that works where it lies: inside the
// running user's own home, one of root's (left by an earlier run as root) the user takes back
// whole, and one of another user's (planted there) is checked and moved away, never taken over;
// elsewhere (another user's HOME or folder) the tool is run as its owner. Only root's sticky
// folder is shared, also for a user who is not root.
TEST(RefuseOthersOrReadOnlyTarget, AFolderOfAnotherUserNamesAWayOutThatWorks) {
  if (::geteuid() != 0) GTEST_SKIP() << "folders of another user need root";
  constexpr uid_t OTHER = 54321;
  constexpr uid_t USER = 54322;
  struct Case {
    const char* name;
    std::vector<Folder> folders;  // made in this order
    const char* home;             // the tool's home folder, under the case's folder
    const char* target;
    const char* refused;  // the folder named; nothing: passes
    const std::string* advice;
    uid_t acting = 0;  // the user the file system reports
  } cases[] = {
      {"a client folder of root's in the own home",
       {{"home", USER, 0755}, {"home/.codex", 0, 0755}},
       "home",
       "home/.codex/config.toml",
       "home/.codex",
       &TAKE_BACK,
       USER},
      {"a client folder of another user in the own home",
       {{"home", 0, 0755}, {"home/.codex", OTHER, 0755}},
       "home",
       "home/.codex/config.toml",
       "home/.codex",
       &MOVE_AWAY},
      {"a new folder in a folder of another user in the own home",
       {{"home", 0, 0755}, {"home/.config", OTHER, 0755}},
       "home",
       "home/.config/Claude/claude_desktop_config.json",
       "home/.config",
       &MOVE_AWAY},
      {"the outermost folder of root's in the own home",
       {{"home", USER, 0755}, {"home/.config", 0, 0755}, {"home/.config/Claude", 0, 0755}},
       "home",
       "home/.config/Claude/claude_desktop_config.json",
       "home/.config",
       &TAKE_BACK,
       USER},
      {"the outermost folder of another user in the own home",
       {{"home", 0, 0755}, {"home/.config", OTHER, 0755}, {"home/.config/Claude", OTHER, 0755}},
       "home",
       "home/.config/Claude/claude_desktop_config.json",
       "home/.config",
       &MOVE_AWAY},
      {"another user's folder in root's folder in the own home",
       {{"home", USER, 0755}, {"home/.config", 0, 0755}, {"home/.config/Claude", OTHER, 0755}},
       "home",
       "home/.config/Claude/claude_desktop_config.json",
       "home/.config/Claude",
       &MOVE_AWAY,
       USER},
      {"root's folder in another user's folder in the own home",
       {{"home", USER, 0755}, {"home/.config", OTHER, 0755}, {"home/.config/Claude", 0, 0755}},
       "home",
       "home/.config/Claude/claude_desktop_config.json",
       "home/.config",
       &MOVE_AWAY,
       USER},
      {"the home of another user",
       {{"home", OTHER, 0755}},
       "home",
       "home/.codex/config.toml",
       "home",
       &RUN_AS_OWNER},
      {"a folder of another user outside the own home",
       {{"home", 0, 0755}, {"theirs", OTHER, 0755}},
       "home",
       "theirs/config.toml",
       "theirs",
       &RUN_AS_OWNER},
      {"a sticky folder of another user",
       {{"home", 0, 0755}, {"sticky", OTHER, 01777}},
       "home",
       "sticky/config.toml",
       "sticky",
       &RUN_AS_OWNER},
      {"a new folder in a sticky folder of another user",
       {{"home", 0, 0755}, {"sticky", OTHER, 01777}},
       "home",
       "sticky/codex/config.toml",
       "sticky",
       &RUN_AS_OWNER},
      {"a sticky folder of another user inside the own home",
       {{"home", 0, 0755}, {"home/sticky", OTHER, 01777}},
       "home",
       "home/sticky/config.toml",
       "home/sticky",
       &MOVE_AWAY},
      {"root's sticky folder for another user",
       {{"home", OTHER + 1, 0755}, {"tmp", 0, 01777}},
       "home",
       "tmp/codex/config.toml",
       nullptr,
       nullptr,
       OTHER + 1},
      {"root's folder for another user",
       {{"home", OTHER + 1, 0755}, {"tmp", 0, 0777}},
       "home",
       "tmp/codex/config.toml",
       "tmp",
       &RUN_AS_OWNER,
       OTHER + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(make_folders(dir.path(), c.folders));
    platform::FileSystem acting = platform::file_system();
    if (c.acting != 0) acting.effective_user = [&] { return c.acting; };
    auto refused =
        refuse_others_or_read_only_target(dir.path() / c.target, dir.path() / c.home, acting);
    if (!c.refused) {
      EXPECT_TRUE(refused) << refused.error();
      continue;
    }
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), (dir.path() / c.refused).string() + *c.advice);
  }
}

// Whoever owns a folder on the way, or may write it, can rename the user's own folder below it away
// and put theirs in its place: every folder the system looks an entry up in counts, the folder that
// holds a link as well as those the link leads to, for the home spelled through a link too. Root's
// folders are trusted unless everyone may write them without the sticky bit, folders their group
// may write are accepted, and the folders that hold the real home are the system's (in a rootless
// container they can show as the overflow user) only on the way to the home. A link on the way
// that leads nowhere or in a loop is named.
TEST(RefuseOthersOrReadOnlyTarget, EveryFolderOnTheWayCountsUpToTheHome) {
  if (::geteuid() != 0) GTEST_SKIP() << "folders of other users need root";
  constexpr uid_t USER = 54322;
  constexpr uid_t OTHER = 54321;
  constexpr uid_t OVERFLOW = 65534;
  struct Case {
    const char* name;
    std::vector<Folder> folders;  // made in this order
    const char* target;           // the home is "home" under the case's folder
    const char* refused;          // the folder named; nothing: passes
    const std::string* advice;
    uid_t acting = USER;
    const char* home = nullptr;  // the home as written; nothing: the folder "home" made last
  } cases[] = {
      {"the user's folder in another user's sticky folder",
       {{"home", USER, 0755}, {"shared", OTHER, 01777}, {"shared/codex", USER, 0700}},
       "shared/codex/config.toml",
       "shared",
       &RUN_AS_OWNER},
      {"the user's folders deep in another user's folder",
       {{"home", USER, 0755},
        {"theirs", OTHER, 0755},
        {"theirs/a", USER, 0755},
        {"theirs/a/codex", USER, 0700}},
       "theirs/a/codex/config.toml",
       "theirs",
       &RUN_AS_OWNER},
      {"the user's folder in another user's folder in the own home",
       {{"home", USER, 0755}, {"home/.config", OTHER, 0755}, {"home/.config/Claude", USER, 0700}},
       "home/.config/Claude/claude_desktop_config.json",
       "home/.config",
       &MOVE_AWAY},
      {"a link in the own home to the user's folder in another user's folder",
       {{"home", USER, 0755},
        {"theirs", OTHER, 0755},
        {"theirs/mine", USER, 0700},
        {"home/lnk", USER, 0, "theirs/mine"}},
       "home/lnk/codex/config.toml",
       "theirs",
       &RUN_AS_OWNER},
      {"a link in the own home to the user's folder in another user's sticky folder",
       {{"home", USER, 0755},
        {"theirs", OTHER, 01777},
        {"theirs/mine", USER, 0700},
        {"theirs/mine/codex", USER, 0700},
        {"home/lnk", USER, 0, "theirs/mine"}},
       "home/lnk/codex/config.toml",
       "theirs",
       &RUN_AS_OWNER},
      {"the own .config linked into another user's folder",
       {{"home", USER, 0755},
        {"theirs", OTHER, 0755},
        {"theirs/config", USER, 0700},
        {"theirs/config/Claude", USER, 0700},
        {"home/.config", USER, 0, "theirs/config"}},
       "home/.config/Claude/claude_desktop_config.json",
       "theirs",
       &RUN_AS_OWNER},
      {"the own .config linked into the user's folder in the own home",
       {{"home", USER, 0755},
        {"home/dotfiles", USER, 0755},
        {"home/dotfiles/config", USER, 0700},
        {"home/.config", USER, 0, "home/dotfiles/config"}},
       "home/.config/Claude/claude_desktop_config.json",
       nullptr,
       nullptr},
      {"a link in the own home to the user's folder in root's folder",
       {{"home", USER, 0755},
        {"opt", 0, 0755},
        {"opt/mine", USER, 0700},
        {"home/lnk", USER, 0, "opt/mine"}},
       "home/lnk/codex/config.toml",
       nullptr,
       nullptr},
      {"the user's folder in root's folder everyone may write",
       {{"home", USER, 0755}, {"open", 0, 0777}, {"open/codex", USER, 0700}},
       "open/codex/config.toml",
       "open",
       &OTHERS_MAY_WRITE},
      {"the user's own folder everyone may write in the own home",
       {{"home", USER, 0755}, {"home/.codex", USER, 0777}},
       "home/.codex/config.toml",
       "home/.codex",
       &OTHERS_MAY_WRITE},
      {"the user's own sticky folder everyone may write",
       {{"home", USER, 0755}, {"shared", USER, 01777}, {"shared/codex", USER, 0700}},
       "shared/codex/config.toml",
       "shared",
       &OTHERS_MAY_WRITE},
      {"the user's folder in root's folder its group may write",
       {{"home", USER, 0755}, {"team", 0, 0775}, {"team/codex", USER, 0770}},
       "team/codex/config.toml",
       nullptr,
       nullptr},
      {"a new folder below the user's folder in another user's sticky folder",
       {{"home", USER, 0755}, {"shared", OTHER, 01777}, {"shared/codex", USER, 0700}},
       "shared/codex/new/config.toml",
       "shared",
       &RUN_AS_OWNER},
      {"the user's folder in root's sticky folder",
       {{"home", USER, 0755}, {"tmp", 0, 01777}, {"tmp/x", USER, 0700}},
       "tmp/x/config.toml",
       nullptr,
       nullptr},
      {"the user's folder in root's folder",
       {{"home", USER, 0755}, {"opt", 0, 0755}, {"opt/x", USER, 0700}},
       "opt/x/config.toml",
       nullptr,
       nullptr},
      {"the own home in folders of the overflow user",
       {{"up", OVERFLOW, 0755}, {"up/home", USER, 0755}, {"up/home/.codex", USER, 0700}},
       "up/home/.codex/config.toml",
       nullptr,
       nullptr},
      {"a folder beside the own home in a folder of the overflow user",
       {{"up", OVERFLOW, 0755}, {"up/home", USER, 0755}, {"up/x", USER, 0700}},
       "up/x/config.toml",
       "up",
       &RUN_AS_OWNER},
      {"the own home reached through a link, in folders of the overflow user",
       {{"up", OVERFLOW, 0755}, {"up/home", USER, 0755}, {"lnk", USER, 0, "up/home"}},
       "lnk/.codex/config.toml",
       nullptr,
       nullptr,
       USER,
       "lnk"},
      {"a folder beside the own home in root's folder everyone may write",
       {{"open", 0, 0777},
        {"open/home", USER, 0755},
        {"open/ext", USER, 0755},
        {"open/ext/mine", USER, 0700}},
       "open/ext/mine/config.toml",
       "open",
       &OTHERS_MAY_WRITE},
      {"a link in another user's folder to the user's folder",
       {{"home", USER, 0755},
        {"ext", OTHER, 0755},
        {"mine", USER, 0700},
        {"ext/lnk", USER, 0, "mine"}},
       "ext/lnk/codex/config.toml",
       "ext",
       &RUN_AS_OWNER},
      {"a link in root's folder everyone may write to the user's folder",
       {{"home", USER, 0755}, {"ext", 0, 0777}, {"mine", USER, 0700}, {"ext/lnk", USER, 0, "mine"}},
       "ext/lnk/codex/config.toml",
       "ext",
       &OTHERS_MAY_WRITE},
      {"the own home spelled through a link in another user's folder",
       {{"home", USER, 0755}, {"ext", OTHER, 0755}, {"ext/lnk", USER, 0, "home"}},
       "ext/lnk/.codex/config.toml",
       "ext",
       &RUN_AS_OWNER,
       USER,
       "ext/lnk"},
      {"a link in the own home that leads nowhere",
       {{"home", USER, 0755}, {"home/dang", USER, 0, "home/nothere"}},
       "home/dang/codex/config.toml",
       "home/dang",
       &LEADS_NOWHERE},
      {"a link in the own home that leads to itself",
       {{"home", USER, 0755}, {"home/loop", USER, 0, "home/loop"}},
       "home/loop/codex/config.toml",
       "home/loop",
       &LOOPS},
      {"root's own run",
       {{"home", 0, 0700}, {"tmp", 0, 01777}, {"tmp/x", 0, 0700}},
       "tmp/x/config.toml",
       nullptr,
       nullptr,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(make_folders(dir.path(), c.folders));
    fs::path home = dir.path() / "home";
    for (const Folder& folder : c.folders)
      if (fs::path(folder.path).filename() == "home") home = dir.path() / folder.path;
    if (c.home) home = dir.path() / c.home;
    platform::FileSystem acting = platform::file_system();
    acting.effective_user = [&] { return c.acting; };
    auto refused = refuse_others_or_read_only_target(dir.path() / c.target, home, acting);
    if (!c.refused) {
      EXPECT_TRUE(refused) << refused.error();
      continue;
    }
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), refusal_of(dir.path() / c.refused, *c.advice));
  }
}

// The nearest part of a path that is there is found by one rule for every check: a part that is
// not there, or is hidden in a folder the user may not search, is passed over; any other error
// ends the walk with none found.
TEST(NearestExisting, PassesOverWhatIsNotThereOrHidden) {
  TempDir dir;
  fs::create_directories(dir.path() / "a");
  fs::create_directories(dir.path() / "hidden/inside");
  test::write_file(dir.path() / "file", "");
  platform::FileSystem hiding = platform::file_system();
  hiding.status = [&](const fs::path& path,
                      platform::FollowLinks follow) -> platform::SysResult<platform::FileStatus> {
    const std::string text = path.string();
    if (text.starts_with((dir.path() / "hidden/").string())) return std::unexpected(EACCES);
    if (path == dir.path() / "broken") return std::unexpected(EIO);
    return platform::file_system().status(path, follow);
  };
  struct Case {
    const char* path;   // under the case's folder
    const char* found;  // nothing: none
    std::vector<const char*> missing;
  } cases[] = {
      {"a", "a", {}},
      {"a/b/c", "a", {"a/b/c", "a/b"}},
      {"file/b/c", "file", {"file/b/c", "file/b"}},
      {"hidden/inside/c", "hidden", {}},
      {"broken/c", nullptr, {"broken/c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const NearestExisting nearest = nearest_existing(dir.path() / c.path, hiding);
    EXPECT_EQ(nearest.path, c.found ? dir.path() / c.found : fs::path());
    std::vector<fs::path> missing;
    for (const char* part : c.missing) missing.push_back(dir.path() / part);
    EXPECT_EQ(nearest.missing, missing);
  }
}

// A folder the user may not search hides the folder a file would be written in: the check of the
// folders that can be written judges the hidden folder's holder, as the trust rules do, instead of
// letting the path pass.
TEST(NearestExisting, TheWriteChecksJudgeTheFolderThatHidesThePath) {
  TempDir dir;
  const fs::path closed = dir.path() / "closed";
  fs::create_directories(closed / "codex");
  platform::FileSystem closed_to_the_user = platform::file_system();
  closed_to_the_user.status =
      [&](const fs::path& path,
          platform::FollowLinks follow) -> platform::SysResult<platform::FileStatus> {
    if (path.string().starts_with((closed / "").string())) return std::unexpected(EACCES);
    return platform::file_system().status(path, follow);
  };
  closed_to_the_user.allows = [&](const fs::path& path, platform::Access access) {
    return path != closed && platform::file_system().allows(path, access);
  };
  auto refused = refuse_unwritable_folder(closed / "codex", closed_to_the_user);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), closed.string() +
                                 " 不可写入，未修改任何配置。请先恢复该目录的写权限（chmod u+w " +
                                 closed.string() + "）后重试。");
}

}  // namespace
}  // namespace connector::storage
