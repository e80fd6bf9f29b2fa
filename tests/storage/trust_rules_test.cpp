// The trust rules: whom a write may take a file from or leave a file to, and the way out each
// refusal names.
#include "storage/trust_rules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/test_support.h"

namespace connector::storage {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

const std::string TAKE_BACK =
    " 属于其他用户，未修改任何配置。请先将该目录及其中文件的所有者改为当前用户（chown -R）后重试。";
const std::string RUN_AS_OWNER =
    " 属于其他用户，未修改任何配置。请以该目录的所有者运行本工具后重试。";

struct Folder {
  const char* path;  // under the case's folder
  uid_t owner;
  std::uint32_t mode;
};

// Makes the folders in order under `root`, each with its owner and mode.
void make_folders(const fs::path& root, const std::vector<Folder>& folders) {
  for (const Folder& folder : folders) {
    const fs::path path = root / folder.path;
    fs::create_directory(path);
    ASSERT_EQ(::chown(path.c_str(), folder.owner, folder.owner), 0);
    fs::permissions(path, static_cast<fs::perms>(folder.mode));
  }
}

// A folder of another user is refused with the way out that works where it lies: inside the
// running user's own home (left by an earlier run as root) the user takes the whole folder back;
// elsewhere (another user's HOME or folder) the tool is run as its owner. Only root's sticky
// folder is shared, also for a user who is not root.
TEST(RefuseOthersOrReadOnlyTarget, AFolderOfAnotherUserNamesAWayOutThatWorks) {
  if (::geteuid() != 0) GTEST_SKIP() << "folders of another user need root";
  constexpr uid_t OTHER = 54321;
  struct Case {
    const char* name;
    std::vector<Folder> folders;  // made in this order
    const char* home;             // the tool's home folder, under the case's folder
    const char* target;
    const char* refused;  // the folder named; nothing: passes
    const std::string* advice;
    uid_t acting = 0;  // the user the file system reports
  } cases[] = {
      {"a client folder of another user in the own home",
       {{"home", 0, 0755}, {"home/.codex", OTHER, 0755}},
       "home",
       "home/.codex/config.toml",
       "home/.codex",
       &TAKE_BACK},
      {"a new folder in a folder of another user in the own home",
       {{"home", 0, 0755}, {"home/.config", OTHER, 0755}},
       "home",
       "home/.config/Claude/claude_desktop_config.json",
       "home/.config",
       &TAKE_BACK},
      {"the outermost folder of another user in the own home",
       {{"home", 0, 0755}, {"home/.config", OTHER, 0755}, {"home/.config/Claude", OTHER, 0755}},
       "home",
       "home/.config/Claude/claude_desktop_config.json",
       "home/.config",
       &TAKE_BACK},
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
       &TAKE_BACK},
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

// Whoever owns a folder on the way can rename the user's own folder below it away and put theirs
// in its place: every folder up to the user's home counts, and elsewhere every folder up to "/".
// Root's folders are trusted, and the folders that hold the home are the system's (in a rootless
// container they can show as the overflow user).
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
       &TAKE_BACK},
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
       nullptr,
       nullptr},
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
    platform::FileSystem acting = platform::file_system();
    acting.effective_user = [&] { return c.acting; };
    auto refused = refuse_others_or_read_only_target(dir.path() / c.target, home, acting);
    if (!c.refused) {
      EXPECT_TRUE(refused) << refused.error();
      continue;
    }
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), (dir.path() / c.refused).string() + *c.advice);
  }
}

}  // namespace
}  // namespace connector::storage
