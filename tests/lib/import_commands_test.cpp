// preview_config and import_config with their cache and busy-flag rules, over files in a
// temporary home.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "desktop/app_state.h"
#include "desktop/operation_guard.h"
#include "json/reader.h"
#include "lib/commands.h"
#include "support/ops_probe.h"
#include "support/test_relay.h"
#include "support/test_support.h"

namespace connector::lib {
namespace {

namespace fs = std::filesystem;
using records::Client;

const std::string NO_DISCOVERY = "请先获取可用模型。";
const std::string BUSY = "正在处理另一个操作，请稍候。";

class ImportCommands : public ::testing::Test {
 protected:
  test::TempDir home;
  test::ScopedEnv path_env{"PATH", home.path().string()};  // no client is found
  desktop::AppState state{storage::default_client_paths(home.path())};
  records::SelectionInput input;

  void SetUp() override {
    input.discovery_id = "d1";
    input.selected_models = {"claude-sonnet-4-6"};
    input.default_model = "claude-sonnet-4-6";
  }
  void seed_cache(Client client = Client::CLAUDE) { seed_cache(state, client); }
  static void seed_cache(desktop::AppState& state, Client client) {
    models::DiscoverySession session;
    session.discovery_id = "d1";
    session.api_key = "sk-relay";
    session.base_url = "https://relay.example";
    session.client = client;
    session.models = {{"claude-sonnet-4-6", "Sonnet"}};
    // The relay's model list, from which Codex's catalogue takes the context size.
    json::Object model;
    model.set("id", "claude-sonnet-4-6");
    model.set("context_window", 200000);
    json::Object reply;
    reply.set("data", json::Array{model});
    session.model_list_reply = std::move(reply);
    session.created = std::chrono::steady_clock::now();
    *state.discovery.lock() = std::move(session);
  }
  bool cached() { return state.discovery.lock()->has_value(); }
  fs::path settings() const { return home.path() / ".claude/settings.json"; }
};

TEST_F(ImportCommands, NeedADiscoveryAndReleaseTheFlag) {
  auto preview = preview_config(state, input);
  ASSERT_FALSE(preview.has_value());
  EXPECT_EQ(preview.error(), NO_DISCOVERY);
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto imported = import_config(state, input);
    ASSERT_FALSE(imported.has_value());
    EXPECT_EQ(imported.error(), NO_DISCOVERY);
  }
  EXPECT_FALSE(*state.busy.lock());
}

TEST_F(ImportCommands, PreviewKeepsTheCacheAndImportEmptiesIt) {
  seed_cache();
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto preview = preview_config(state, input);
    ASSERT_TRUE(preview.has_value()) << preview.error();
  }
  EXPECT_TRUE(cached());
  EXPECT_FALSE(fs::exists(settings()));

  auto imported = import_config(state, input);
  ASSERT_TRUE(imported.has_value()) << imported.error();
  EXPECT_TRUE(imported->changed);
  EXPECT_EQ(imported->config_path, settings().string());
  EXPECT_TRUE(fs::exists(settings()));
  EXPECT_FALSE(cached());
  EXPECT_FALSE(*state.busy.lock());
  for (auto result : {preview_config(state, input).error(), import_config(state, input).error()})
    EXPECT_EQ(result, NO_DISCOVERY);
}

TEST_F(ImportCommands, FailedImportKeepsTheCacheAndABusyFlagRefusesIt) {
  seed_cache();
  fs::create_directories(settings().parent_path());
  test::write_file(settings(), "[]");
  auto refused = import_config(state, input);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Claude Code 设置及 env 必须是 JSON 对象，未修改配置。");
  EXPECT_TRUE(cached());
  EXPECT_EQ(test::read_file(settings()), "[]");

  auto guard = desktop::begin_operation(state.busy);
  ASSERT_TRUE(guard.has_value());
  auto busy = import_config(state, input);
  ASSERT_FALSE(busy.has_value());
  EXPECT_EQ(busy.error(), BUSY);
  // A preview takes no flag.
  auto preview = preview_config(state, input);
  ASSERT_FALSE(preview.has_value());
  EXPECT_EQ(preview.error(), "Claude Code 设置及 env 必须是 JSON 对象，未修改配置。");
}

// The Claude Code folder VS Code names is used only as the system would see it: not cut at a NUL,
// and not through a link hidden behind "." or "..".
TEST_F(ImportCommands, AClaudeFolderFromVsCodeThatIsNotUsableAsGivenIsRefused) {
  const fs::path notes = home.path() / "notes.json";
  const fs::path real = home.path() / "real";
  const fs::path link = home.path() / "link";
  fs::create_directories(real / "sub");
  fs::create_directory_symlink(real, link);
  const std::string absolute =
      "VS Code 的 CLAUDE_CONFIG_DIR 必须是绝对路径，不能使用 ~ 或相对路径。";
  const std::string linked = link.string() + " 是符号链接，首版不会修改它。";
  struct Case {
    std::string value;  // as written in the settings file's JSON string
    std::string message;
  } cases[] = {
      {notes.string() + "\\u0000", absolute},
      {link.string() + "/.", linked},
      {link.string() + "/sub/..", linked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    test::write_file(notes, "{\"mine\": true}");
    test::write_file(state.paths.vscode_settings_file,
                     "{\"claudeCode.environmentVariables\": [{\"name\": \"CLAUDE_CONFIG_DIR\", "
                     "\"value\": \"" +
                         c.value + "\"}]}");
    seed_cache(Client::CLAUDE_VSCODE);
    auto preview = preview_config(state, input);
    ASSERT_FALSE(preview.has_value());
    EXPECT_EQ(preview.error(), c.message);
    auto imported = import_config(state, input);
    ASSERT_FALSE(imported.has_value());
    EXPECT_EQ(imported.error(), c.message);
    EXPECT_EQ(test::read_file(notes), "{\"mine\": true}");
    EXPECT_TRUE(fs::is_empty(real / "sub"));
    EXPECT_FALSE(fs::exists(real / "settings.json"));
  }
}

// Every entry under a folder, the folder included, with its owner, permissions and contents.
std::map<std::string, std::string> tree_of(const fs::path& root) {
  std::map<std::string, std::string> tree;
  auto describe = [&](const fs::path& path) {
    struct stat info;
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    std::string text = std::to_string(info.st_uid) + " " + std::to_string(info.st_mode & 07777);
    if (S_ISREG(info.st_mode)) text += " " + test::read_file(path);
    tree[path.string()] = text;
  };
  describe(root);
  for (const auto& entry : fs::recursive_directory_iterator(root)) describe(entry.path());
  return tree;
}

constexpr uid_t OTHER = 54321;

// Run as root with HOME naming another user's home (sudo keeping HOME), an import would leave that
// user root's files: a backup folder they cannot enter, a catalogue their Codex cannot read. It is
// refused before anything is created.
TEST_F(ImportCommands, AHomeOfAnotherUserIsRefusedBeforeAnythingIsCreated) {
  if (::geteuid() != 0) GTEST_SKIP() << "a home of another user needs root";
  const std::string refusal = " 属于其他用户，未修改任何配置。请以该目录的所有者运行本工具后重试。";
  struct Case {
    const char* name;
    Client client;
    const char* file;     // a file of that user under the home folder; nothing: none
    const char* refused;  // the folder the refusal names, under the home folder
  } cases[] = {
      {"with a Codex config", Client::CODEX, ".codex/config.toml", ""},
      {"with Claude Code settings", Client::CLAUDE, ".claude/settings.json", ""},
      {"empty, for Codex", Client::CODEX, nullptr, ""},
      {"empty, for Claude Code", Client::CLAUDE, nullptr, ""},
      {"with the backup folder", Client::CLAUDE, ".fernlark-connect/write.lock",
       ".fernlark-connect"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path other_home = dir.path() / "home";
    fs::create_directory(other_home);
    if (c.file) test::write_file(other_home / c.file, "");
    for (const auto& entry : fs::recursive_directory_iterator(other_home))
      ASSERT_EQ(::chown(entry.path().c_str(), OTHER, OTHER), 0);
    ASSERT_EQ(::chown(other_home.c_str(), OTHER, OTHER), 0);
    const auto before = tree_of(dir.path());

    desktop::AppState other{storage::default_client_paths(other_home)};
    seed_cache(other, c.client);
    auto imported = import_config(other, input);
    ASSERT_FALSE(imported.has_value());
    const fs::path named = *c.refused ? other_home / c.refused : other_home;
    EXPECT_EQ(imported.error(), named.string() + refusal);
    EXPECT_EQ(tree_of(dir.path()), before);
  }
}

// The preview fails with the import's own message for every refusal the files already show, so
// the page never offers an import that will be refused; and both are refused before anything is
// made. A folder of another user is named with the way out that works where it lies.
TEST_F(ImportCommands, PreviewAndImportMeetTheSameRefusalsBeforeAnythingIsMade) {
  const std::string read_only =
      " 是只读文件，未修改任何配置。如需写入，请先恢复它的写权限（chmod u+w）后重试。";
  // Run as root, another user's file or folder in root's home was put there by that user.
  const std::string file_of_another = " 属于其他用户，未修改任何配置。请确认来源并将它移走后重试。";
  const std::string run_as_owner =
      " 属于其他用户，未修改任何配置。请以该目录的所有者运行本工具后重试。";
  const std::string move_away = " 属于其他用户，未修改任何配置。请确认来源并将该目录移走后重试。";
  // "{dir}" stands for the case's folder.
  const std::string others_may_write =
      " 可被其他用户写入，未修改任何配置。请先收回其他用户对该目录的写权限（chmod o-w {dir}";
  const std::string not_utf8 =
      " 不是有效的 UTF-8 路径，无法记入备份，未修改任何配置。请改用名称为 UTF-8 的目录后重试。";
  const std::string not_a_file =
      " 不是普通文件，未读取也未修改任何配置。请确认来源并将它移走后重试。";
  constexpr uid_t MINE = static_cast<uid_t>(-1);  // chown leaves it as it is
  struct Made {
    const char* path;  // under the case's folder
    uid_t owner;
    std::uint32_t mode;
    bool file = false;
    const char* link_to = nullptr;  // under the case's folder: a link to it instead
  };
  struct Case {
    const char* name;
    Client client;
    const char* home;
    std::vector<Made> made;
    const char* client_folder;  // CODEX_HOME or CLAUDE_CONFIG_DIR; nothing: the default
    std::string refusal;        // after the case's folder ("{dir}" stands for it)
    const char* opening = "";   // before the case's folder
  } cases[] = {
      {"a read-only Codex config",
       Client::CODEX,
       "home",
       {{"home", MINE, 0755},
        {"home/.codex", MINE, 0755},
        {"home/.codex/config.toml", MINE, 0444, true}},
       nullptr,
       "/home/.codex/config.toml" + read_only},
      {"a home whose name is not UTF-8",
       Client::CODEX,
       "caf\xFF",
       {{"caf\xFF", MINE, 0755},
        {"caf\xFF/.codex", MINE, 0755},
        {"caf\xFF/.codex/config.toml", MINE, 0644, true}},
       nullptr,
       "/caf\uFFFD/.codex/fernlark-models.json" + not_utf8,
       "无法生成配置备份："},
      {"a manifest that is a folder",
       Client::CLAUDE,
       "home",
       {{"home", MINE, 0755},
        {"home/.fernlark-connect", MINE, 0700},
        {"home/.fernlark-connect/claude.backup.json", MINE, 0700}},
       nullptr,
       "/home/.fernlark-connect/claude.backup.json" + not_a_file},
      {"a Codex config of another user",
       Client::CODEX,
       "home",
       {{"home", MINE, 0755},
        {"home/.codex", MINE, 0755},
        {"home/.codex/config.toml", OTHER, 0644, true}},
       nullptr,
       "/home/.codex/config.toml" + file_of_another},
      {"a Codex folder of another user in the own home",
       Client::CODEX,
       "home",
       {{"home", MINE, 0755}, {"home/.codex", OTHER, 0755}},
       nullptr,
       "/home/.codex" + move_away},
      {"a backup folder of another user in the own home",
       Client::CLAUDE,
       "home",
       {{"home", MINE, 0755}, {"home/.fernlark-connect", OTHER, 0700}},
       nullptr,
       "/home/.fernlark-connect" + move_away},
      {"a lock file of another user",
       Client::CLAUDE,
       "home",
       {{"home", MINE, 0755},
        {"home/.fernlark-connect", MINE, 0700},
        {"home/.fernlark-connect/write.lock", OTHER, 0600, true}},
       nullptr,
       "/home/.fernlark-connect/write.lock" + file_of_another},
      {"the home of another user",
       Client::CODEX,
       "home",
       {{"home", OTHER, 0755}},
       nullptr,
       "/home" + run_as_owner},
      {"CODEX_HOME in another user's folder",
       Client::CODEX,
       "home",
       {{"home", MINE, 0755}, {"theirs", OTHER, 0755}},
       "theirs/codex",
       "/theirs" + run_as_owner},
      {"CODEX_HOME at another user's sticky folder",
       Client::CODEX,
       "home",
       {{"home", MINE, 0755}, {"sticky", OTHER, 01777}},
       "sticky",
       "/sticky" + run_as_owner},
      {"CODEX_HOME at a new folder in another user's sticky folder",
       Client::CODEX,
       "home",
       {{"home", MINE, 0755}, {"sticky", OTHER, 01777}},
       "sticky/codex",
       "/sticky" + run_as_owner},
      {"CODEX_HOME at the own folder in another user's sticky folder",
       Client::CODEX,
       "home",
       {{"home", MINE, 0755},
        {"sticky", OTHER, 01777},
        {"sticky/codex", MINE, 0700},
        {"sticky/codex/config.toml", MINE, 0600, true}},
       "sticky/codex",
       "/sticky" + run_as_owner},
      {"CLAUDE_CONFIG_DIR at the own folder in another user's folder in the own home",
       Client::CLAUDE,
       "home",
       {{"home", MINE, 0755}, {"home/theirs", OTHER, 0755}, {"home/theirs/claude", MINE, 0700}},
       "home/theirs/claude",
       "/home/theirs" + move_away},
      {"CLAUDE_CONFIG_DIR at another user's sticky folder",
       Client::CLAUDE,
       "home",
       {{"home", MINE, 0755}, {"sticky", OTHER, 01777}},
       "sticky",
       "/sticky" + run_as_owner},
      {"CLAUDE_CONFIG_DIR at a new folder in another user's sticky folder",
       Client::CLAUDE,
       "home",
       {{"home", MINE, 0755}, {"sticky", OTHER, 01777}},
       "sticky/claude",
       "/sticky" + run_as_owner},
      {"a Codex config without read and write permission",
       Client::CODEX,
       "home",
       {{"home", MINE, 0755},
        {"home/.codex", MINE, 0755},
        {"home/.codex/config.toml", MINE, 0000, true}},
       nullptr,
       "/home/.codex/config.toml 无法读写，未修改任何配置。请先恢复它的读写权限（chmod u+rw "
       "{dir}/home/.codex/config.toml）后重试。"},
      {"CODEX_HOME in a folder everyone may write",
       Client::CODEX,
       "home",
       {{"home", MINE, 0755}, {"open", MINE, 0777}},
       "open/codex",
       "/open" + others_may_write + "/open）后重试。"},
      {"CODEX_HOME through a link in the own home to the own folder in another user's folder",
       Client::CODEX,
       "home",
       {{"home", MINE, 0755},
        {"theirs", OTHER, 0755},
        {"theirs/mine", MINE, 0700},
        {"home/lnk", MINE, 0, false, "theirs/mine"}},
       "home/lnk/codex",
       "/theirs" + run_as_owner},
      {"CLAUDE_CONFIG_DIR through a link in the own home to another user's sticky folder",
       Client::CLAUDE,
       "home",
       {{"home", MINE, 0755},
        {"sticky", OTHER, 01777},
        {"sticky/mine", MINE, 0700},
        {"sticky/mine/claude", MINE, 0700},
        {"home/lnk", MINE, 0, false, "sticky/mine"}},
       "home/lnk/claude",
       "/sticky" + run_as_owner},
  };
  bool skipped = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool foreign = false;
    for (const Made& made : c.made) foreign = foreign || made.owner != MINE;
    if (foreign && ::geteuid() != 0) {
      skipped = true;
      continue;
    }
    test::TempDir dir;
    for (const Made& made : c.made) {
      const fs::path path = dir.path() / made.path;
      if (made.link_to) {
        fs::create_directory_symlink(dir.path() / made.link_to, path);
        ASSERT_EQ(::lchown(path.c_str(), made.owner, made.owner), 0);
        continue;
      }
      if (made.file)
        test::write_file(path, "");
      else
        fs::create_directory(path);
      ASSERT_EQ(::chown(path.c_str(), made.owner, made.owner), 0);
      fs::permissions(path, static_cast<fs::perms>(made.mode));
    }
    storage::ClientPaths paths = storage::default_client_paths(dir.path() / c.home);
    if (c.client_folder)
      (c.client == Client::CODEX ? paths.codex_home : paths.claude_config_dir) =
          dir.path() / c.client_folder;
    const auto before = tree_of(dir.path());

    desktop::AppState tried{paths};
    seed_cache(tried, c.client);
    std::string refusal = c.opening + dir.path().string() + c.refusal;
    if (auto at = refusal.find("{dir}"); at != std::string::npos)
      refusal.replace(at, 5, dir.path().string());
    auto preview = preview_config(tried, input);
    EXPECT_EQ(preview ? "ok" : preview.error(), refusal);
    auto imported = import_config(tried, input);
    EXPECT_EQ(imported ? "imported" : imported.error(), refusal);
    EXPECT_EQ(tree_of(dir.path()), before);
  }
  if (skipped) GTEST_SKIP() << "the cases of another user's files and folders need root";
}

// The error of one answer line, or "ok".
std::string error_of(const std::string& line) {
  auto answer = json::parse(line);
  if (!answer || !answer->is_object()) return "not an answer: " + line;
  const json::Value* error = answer->get("error");
  return error != nullptr && error->is_string() ? error->as_string() : "ok";
}

// The usual leftover of a run with sudo is a folder or file of root's that the user cannot even
// read. Preview, import, the restore points and the restore name it with the way out that the
// same folder or file gets where it can be read, not as a file that cannot be read. The same holds
// for a folder another user planted in the home (moved away, never taken over), and for a file of
// the user's own without read and write permission (both named).
TEST_F(ImportCommands, ASudoLeftoverTheUserCannotReadIsNamedWithItsWayOut) {
  if (::geteuid() != 0) GTEST_SKIP() << "a user who is not root needs root to make";
  test::WithoutProxies no_proxies;
  test::WithOnlyHome only_home;
  test::TestRelay relay;
  relay.answer("/v1/models", 200,
               R"({"object":"list","data":[{"id":"claude-sonnet-4-6","context_window":200000}]})");
  const std::string take_back =
      " 属于其他用户，未修改任何配置。请先将该目录及其中文件的所有者改为当前用户（chown "
      "-R）后重试。";
  const std::string file_of_another =
      " 属于其他用户，未修改任何配置。请先将它的所有者改为当前用户（chown）后重试。";
  const std::string move_away = " 属于其他用户，未修改任何配置。请确认来源并将该目录移走后重试。";
  // "{}" stands for the path.
  const std::string read_write =
      " 无法读写，未修改任何配置。请先恢复它的读写权限（chmod u+rw {}）后重试。";
  constexpr uid_t PLANTER = 23457;
  struct Case {
    const char* client;
    const char* left;  // under the home folder
    std::uint32_t mode;
    const std::string* advice;
    uid_t owner = 0;  // of what is left
  } cases[] = {
      {"codex", ".codex", 0700, &take_back},
      {"codex", ".codex/config.toml", 0600, &file_of_another},
      {"claude", ".claude", 0700, &take_back},
      {"claude", ".claude/settings.json", 0600, &file_of_another},
      {"claude-desktop", ".config", 0700, &take_back},
      {"claude-desktop", ".config/Claude-3p/configLibrary", 0700, &take_back},
      {"claude-vscode", ".config", 0700, &take_back},
      {"claude-vscode", ".config/Code", 0700, &take_back},
      {"claude-vscode", ".config/Code/User/settings.json", 0600, &file_of_another},
      {"claude", ".fernlark-connect", 0755, &take_back},
      {"claude", ".fernlark-connect", 0755, &move_away, PLANTER},
      {"codex", ".codex", 0700, &move_away, PLANTER},
      {"claude", ".claude/settings.json", 0000, &read_write, OTHER},
  };
  // The build folder may be closed to another user (a checkout under a private folder).
  test::TempDir tools;
  fs::permissions(tools.path(), static_cast<fs::perms>(0711));
  const fs::path probe = tools.path() / "ops_probe";
  fs::copy_file(CONNECTOR_OPS_PROBE, probe);
  fs::permissions(probe, static_cast<fs::perms>(0755));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.client) + " with " + c.left + " of " + std::to_string(c.owner));
    test::TempDir dir;
    fs::permissions(dir.path(), static_cast<fs::perms>(0711));
    const fs::path own_home = dir.path() / "home";
    test::write_file(own_home / ".codex/config.toml", "model = \"o3\"\n");
    test::write_file(own_home / ".claude/settings.json", "{}\n");
    test::write_file(own_home / ".config/Code/User/settings.json", "{}\n");
    test::write_file(own_home / ".config/Claude/claude_desktop_config.json", "{}\n");
    for (const auto& entry : fs::recursive_directory_iterator(own_home))
      ASSERT_EQ(::chown(entry.path().c_str(), OTHER, OTHER), 0);
    ASSERT_EQ(::chown(own_home.c_str(), OTHER, OTHER), 0);
    test::ScopedEnv home_env("HOME", own_home.string());

    const std::string discover =
        R"({"name": "discover_models", "args": {"input": {"client": ")" + std::string(c.client) +
        R"(", "apiKey": "sk-relay", "baseUrl": ")" + relay.base_url() + R"("}}})";
    const std::string selection =
        R"({"input": {"discoveryId": "$discoveryId", "selectedModels": ["claude-sonnet-4-6"],
            "defaultModel": "claude-sonnet-4-6", "toolSearch": "auto", "options":
            {"claudeModels": {}, "artifactMode": "preserve", "webSearch": "preserve"}}})";
    const std::string import = R"({"name": "import_config", "args": )" + selection + "}";
    auto first = test::run_process({probe.string(), "run"}, "[" + discover + "," + import + "]",
                                   20000, {OTHER, 022});
    ASSERT_EQ(first.exit_code, 0) << first.out << first.err;

    const fs::path left = own_home / c.left;
    ASSERT_EQ(::chown(left.c_str(), c.owner, c.owner), 0);
    fs::permissions(left, static_cast<fs::perms>(c.mode));
    const auto before = tree_of(dir.path());
    auto run = test::run_process(
        {probe.string(), "run"},
        "[" + discover + R"(, {"name": "preview_config", "args": )" + selection + "}," + import +
            R"(, {"name": "restore_points"}, {"name": "restore_config", "args": {"client": ")" +
            c.client + R"(", "reviewId": "x", "overwriteModified": false}}])",
        20000, {OTHER, 022});
    const std::vector<std::string> lines = test::probe_answers(run.out);
    ASSERT_EQ(lines.size(), 5u) << run.out << run.err;
    std::string refusal = left.string() + *c.advice;
    if (auto at = refusal.find("{}"); at != std::string::npos)
      refusal.replace(at, 2, left.string());
    EXPECT_EQ(error_of(lines[1]), refusal) << "preview";
    EXPECT_EQ(error_of(lines[2]), refusal) << "import";
    EXPECT_EQ(error_of(lines[4]), refusal) << "restore";
    auto points = json::parse(error_of(lines[3]) == "ok" ? lines[3] : "{}");
    ASSERT_TRUE(points && points->get("ok")) << lines[3];
    for (const json::Value& point : points->get("ok")->as_array()) {
      if (point.get("client")->as_string() != c.client) continue;
      const json::Value* error = point.get("error");
      EXPECT_EQ(error && error->is_string() ? error->as_string() : "none", refusal)
          << "restore points";
    }
    EXPECT_EQ(tree_of(dir.path()), before);
  }
}

// As a user who is not root: Codex's folder of the user's own inside another user's sticky folder,
// also reached through a link in the home, or inside a folder everyone may write, could be renamed
// away, so it is refused before anything is made; so is one reached through a link that lies in
// another user's folder or one everyone may write (the home spelled so too), and one beside the
// home in a folder everyone may write. Inside root's sticky folder, root's folder its group may
// write, the user's own folder reached through a link, and with a home below folders of the
// overflow user (a rootless container), also reached through a link, an import works.
TEST_F(ImportCommands, ARealUserIsRefusedBelowAnotherUsersFolderOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "a user who is not root needs root to make";
  test::WithoutProxies no_proxies;
  test::WithOnlyHome only_home;
  test::TestRelay relay;
  relay.answer("/v1/models", 200, R"({"object":"list","data":[{"id":"gpt-5.5"}]})");
  constexpr uid_t SHARER = OTHER + 1;
  constexpr uid_t OVERFLOW = 65534;
  const std::string run_as_owner =
      " 属于其他用户，未修改任何配置。请以该目录的所有者运行本工具后重试。";
  // "{}" stands for the folder.
  const std::string others_may_write =
      " 可被其他用户写入，未修改任何配置。请先收回其他用户对该目录的写权限（chmod o-w {}）后重试。";
  struct Folder {
    const char* path;  // under the case's folder
    uid_t owner;
    std::uint32_t mode;
    const char* link_to = nullptr;  // under the case's folder: a link to it instead
  };
  struct Case {
    const char* name;
    std::vector<Folder> folders;  // made in this order; the user's "codex" holds a config
    const char* home;
    const char* codex_home;
    const char* refused;  // the folder named; nothing: imported
    const std::string* advice = nullptr;
  } cases[] = {
      {"in another user's sticky folder",
       {{"home", OTHER, 0755}, {"shared", SHARER, 01777}, {"shared/codex", OTHER, 0700}},
       "home",
       "shared/codex",
       "shared",
       &run_as_owner},
      {"through a link in the home to the user's folder in another user's folder",
       {{"home", OTHER, 0755},
        {"srv", SHARER, 0755},
        {"srv/mine", OTHER, 0700},
        {"srv/mine/codex", OTHER, 0700},
        {"home/lnk", OTHER, 0, "srv/mine"}},
       "home",
       "home/lnk/codex",
       "srv",
       &run_as_owner},
      {"through a link in the home to the user's folder in another user's sticky folder",
       {{"home", OTHER, 0755},
        {"srv", SHARER, 01777},
        {"srv/mine", OTHER, 0700},
        {"srv/mine/codex", OTHER, 0700},
        {"home/lnk", OTHER, 0, "srv/mine"}},
       "home",
       "home/lnk/codex",
       "srv",
       &run_as_owner},
      {"in root's folder everyone may write",
       {{"home", OTHER, 0755}, {"open", 0, 0777}, {"open/codex", OTHER, 0700}},
       "home",
       "open/codex",
       "open",
       &others_may_write},
      {"in root's sticky folder",
       {{"home", OTHER, 0755}, {"tmp", 0, 01777}, {"tmp/codex", OTHER, 0700}},
       "home",
       "tmp/codex",
       nullptr},
      {"in root's folder its group may write",
       {{"home", OTHER, 0755}, {"team", 0, 0775}, {"team/codex", OTHER, 0700}},
       "home",
       "team/codex",
       nullptr},
      {"through a link in the home to the user's folder in the home",
       {{"home", OTHER, 0755},
        {"home/dotfiles", OTHER, 0755},
        {"home/dotfiles/codex", OTHER, 0700},
        {"home/lnk", OTHER, 0, "home/dotfiles"}},
       "home",
       "home/lnk/codex",
       nullptr},
      {"with a home below folders of the overflow user",
       {{"host", OVERFLOW, 0755},
        {"host/home", OVERFLOW, 0755},
        {"host/home/user", OTHER, 0755},
        {"host/home/user/.codex", OTHER, 0700}},
       "host/home/user",
       "host/home/user/.codex",
       nullptr},
      {"with a home below folders of the overflow user reached through a link",
       {{"host", OVERFLOW, 0755},
        {"host/home", OVERFLOW, 0755},
        {"host/home/user", OTHER, 0755},
        {"host/home/user/.codex", OTHER, 0700},
        {"lnk", OTHER, 0, "host/home/user"}},
       "lnk",
       "lnk/.codex",
       nullptr},
      {"beside the home in root's folder everyone may write",
       {{"open", 0, 0777},
        {"open/home", OTHER, 0755},
        {"open/ext", OTHER, 0755},
        {"open/ext/mine", OTHER, 0700}},
       "open/home",
       "open/ext/mine",
       "open",
       &others_may_write},
      {"through the user's link in another user's folder",
       {{"home", OTHER, 0755},
        {"ext", SHARER, 0755},
        {"mine", OTHER, 0700},
        {"mine/codex", OTHER, 0700},
        {"ext/lnk", OTHER, 0, "mine"}},
       "home",
       "ext/lnk/codex",
       "ext",
       &run_as_owner},
      {"through the user's link in root's folder everyone may write",
       {{"home", OTHER, 0755},
        {"ext", 0, 0777},
        {"mine", OTHER, 0700},
        {"mine/codex", OTHER, 0700},
        {"ext/lnk", OTHER, 0, "mine"}},
       "home",
       "ext/lnk/codex",
       "ext",
       &others_may_write},
      {"with the home spelled through the user's link in another user's folder",
       {{"home", OTHER, 0755},
        {"home/.codex", OTHER, 0700},
        {"ext", SHARER, 0755},
        {"ext/lnk", OTHER, 0, "home"}},
       "ext/lnk",
       "ext/lnk/.codex",
       "ext",
       &run_as_owner},
  };
  test::TempDir tools;
  fs::permissions(tools.path(), static_cast<fs::perms>(0711));
  const fs::path probe = tools.path() / "ops_probe";
  fs::copy_file(CONNECTOR_OPS_PROBE, probe);
  fs::permissions(probe, static_cast<fs::perms>(0755));
  const std::string selection =
      R"({"input": {"discoveryId": "$discoveryId", "selectedModels": ["gpt-5.5"],
          "defaultModel": "gpt-5.5", "toolSearch": "auto", "options": {"claudeModels": {},
          "artifactMode": "preserve", "webSearch": "live"}}})";
  const std::string script =
      R"([{"name": "discover_models", "args": {"input": {"client": "codex", "apiKey": "sk-relay",
          "baseUrl": ")" +
      relay.base_url() + R"("}}}, {"name": "preview_config", "args": )" + selection +
      R"(}, {"name": "import_config", "args": )" + selection + "}]";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    fs::permissions(dir.path(), static_cast<fs::perms>(0711));
    for (const Folder& folder : c.folders) {
      const fs::path path = dir.path() / folder.path;
      if (folder.link_to) {
        fs::create_directory_symlink(dir.path() / folder.link_to, path);
        ASSERT_EQ(::lchown(path.c_str(), folder.owner, folder.owner), 0);
        continue;
      }
      fs::create_directory(path);
      ASSERT_EQ(::chown(path.c_str(), folder.owner, folder.owner), 0);
      fs::permissions(path, static_cast<fs::perms>(folder.mode));
    }
    const fs::path config = dir.path() / c.codex_home / "config.toml";
    test::write_file(config, "model = \"o3\"\n");
    ASSERT_EQ(::chown(config.c_str(), OTHER, OTHER), 0);
    test::ScopedEnv home_env("HOME", (dir.path() / c.home).string());
    test::ScopedEnv codex_env("CODEX_HOME", (dir.path() / c.codex_home).string());
    const auto before = tree_of(dir.path());

    auto run = test::run_process({probe.string(), "run"}, script, 20000, {OTHER, 022});
    const std::vector<std::string> lines = test::probe_answers(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out << run.err;
    if (!c.refused) {
      EXPECT_EQ(error_of(lines[1]), "ok");
      EXPECT_EQ(error_of(lines[2]), "ok");
      EXPECT_NE(test::read_file(config), "model = \"o3\"\n");
      continue;
    }
    const std::string named = (dir.path() / c.refused).string();
    std::string refusal = named + *c.advice;
    if (auto at = refusal.find("{}"); at != std::string::npos) refusal.replace(at, 2, named);
    EXPECT_EQ(error_of(lines[1]), refusal) << "preview";
    EXPECT_EQ(error_of(lines[2]), refusal) << "import";
    EXPECT_EQ(tree_of(dir.path()), before);
  }
}

// As a user who is not root, with ~/.config a link: into the user's folder in another user's
// folder, Claude Desktop's and VS Code's files would lie where that user can rename them away, so
// preview and import refuse it naming that folder; into a dotfiles folder in the own home, both
// work.
TEST_F(ImportCommands, ALinkedConfigFolderIsJudgedByTheFoldersItLeadsTo) {
  if (::geteuid() != 0) GTEST_SKIP() << "a user who is not root needs root to make";
  test::WithoutProxies no_proxies;
  test::WithOnlyHome only_home;
  test::TestRelay relay;
  relay.answer("/v1/models", 200,
               R"({"object":"list","data":[{"id":"claude-sonnet-4-6","context_window":200000}]})");
  constexpr uid_t SHARER = OTHER + 1;
  struct Case {
    const char* client;
    const char* config;   // what ~/.config links to, under the case's folder
    const char* refused;  // the folder named, under the case's folder; nothing: imported
  } cases[] = {
      {"claude-desktop", "theirs/config", "theirs"},
      {"claude-vscode", "theirs/config", "theirs"},
      {"claude-desktop", "home/dotfiles/config", nullptr},
      {"claude-vscode", "home/dotfiles/config", nullptr},
  };
  test::TempDir tools;
  fs::permissions(tools.path(), static_cast<fs::perms>(0711));
  const fs::path probe = tools.path() / "ops_probe";
  fs::copy_file(CONNECTOR_OPS_PROBE, probe);
  fs::permissions(probe, static_cast<fs::perms>(0755));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.client) + " with ~/.config linked to " + c.config);
    test::TempDir dir;
    fs::permissions(dir.path(), static_cast<fs::perms>(0711));
    const fs::path home = dir.path() / "home";
    const fs::path theirs = dir.path() / "theirs";
    const fs::path config = dir.path() / c.config;
    fs::create_directories(home / "dotfiles/config");
    fs::create_directories(theirs / "config");
    test::write_file(config / "Code/User/settings.json", "{}\n");
    test::write_file(config / "Claude/claude_desktop_config.json", "{}\n");
    fs::create_directory_symlink(config, home / ".config");
    for (const fs::path& top : {home, theirs / "config"}) {
      ASSERT_EQ(::lchown(top.c_str(), OTHER, OTHER), 0);
      for (const auto& entry : fs::recursive_directory_iterator(top))
        ASSERT_EQ(::lchown(entry.path().c_str(), OTHER, OTHER), 0);
    }
    ASSERT_EQ(::chown(theirs.c_str(), SHARER, SHARER), 0);
    fs::permissions(theirs, static_cast<fs::perms>(0755));
    test::ScopedEnv home_env("HOME", home.string());
    const auto before = tree_of(dir.path());

    const std::string selection =
        R"({"input": {"discoveryId": "$discoveryId", "selectedModels": ["claude-sonnet-4-6"],
            "defaultModel": "claude-sonnet-4-6", "toolSearch": "auto", "options":
            {"claudeModels": {}, "artifactMode": "preserve", "webSearch": "preserve"}}})";
    auto run = test::run_process({probe.string(), "run"},
                                 R"([{"name": "discover_models", "args": {"input": {"client": ")" +
                                     std::string(c.client) +
                                     R"(", "apiKey": "sk-relay", "baseUrl": ")" + relay.base_url() +
                                     R"("}}}, {"name": "preview_config", "args": )" + selection +
                                     R"(}, {"name": "import_config", "args": )" + selection + "}]",
                                 20000, {OTHER, 022});
    const std::vector<std::string> lines = test::probe_answers(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out << run.err;
    if (!c.refused) {
      EXPECT_EQ(error_of(lines[1]), "ok");
      EXPECT_EQ(error_of(lines[2]), "ok");
      EXPECT_NE(tree_of(dir.path()), before);
      continue;
    }
    const std::string refusal =
        (dir.path() / c.refused).string() +
        " 属于其他用户，未修改任何配置。请以该目录的所有者运行本工具后重试。";
    EXPECT_EQ(error_of(lines[1]), refusal) << "preview";
    EXPECT_EQ(error_of(lines[2]), refusal) << "import";
    EXPECT_EQ(tree_of(dir.path()), before);
  }
}

// Whatever the user's umask, an import into their own home, a second one, the restore points and
// the restore keep working. Run by root, this is root in root's own home, and another user in
// theirs.
TEST_F(ImportCommands, ImportsAndRestoresInTheUsersOwnHomeWhateverTheUmask) {
  test::WithoutProxies no_proxies;
  test::WithOnlyHome only_home;
  test::TestRelay relay;
  relay.answer("/v1/models", 200, R"({"object":"list","data":[{"id":"gpt-5.5"}]})");
  const std::string discover = R"({"name": "discover_models", "args": {"input": {"client": "codex",
      "apiKey": "sk-relay", "baseUrl": ")" +
                               relay.base_url() + R"("}}})";
  const std::string import = R"({"name": "import_config", "args": {"input": {
      "discoveryId": "$discoveryId", "selectedModels": ["gpt-5.5"], "defaultModel": "gpt-5.5",
      "toolSearch": "auto", "options": {"claudeModels": {}, "artifactMode": "preserve",
      "webSearch": "live"}}}})";
  const std::string script = "[" + discover + "," + import + "," + discover + "," + import +
                             R"(, {"name": "restore_points"},
      {"name": "restore_config", "args": {"client": "codex", "reviewId": "$reviewId:codex",
                                          "overwriteModified": false}}])";

  std::vector<std::optional<unsigned>> users = {std::nullopt};
  if (::geteuid() == 0) users.push_back(OTHER);
  for (unsigned mask : {002u, 077u}) {
    for (std::optional<unsigned> user : users) {
      SCOPED_TRACE("umask " + std::to_string(mask) + (user ? ", another user" : ", this user"));
      test::TempDir dir;
      fs::permissions(dir.path(), static_cast<fs::perms>(0711));
      const fs::path own_home = dir.path() / "home";
      const fs::path config = own_home / ".codex/config.toml";
      test::write_file(config, "# mine\nmodel = \"o3\"\n");
      // As the user's own programs would have made them under this umask.
      const uid_t owner = user ? *user : ::geteuid();
      for (const fs::path& path : {own_home, config.parent_path(), config}) {
        ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
        fs::permissions(path, static_cast<fs::perms>((path == config ? 0666u : 0777u) & ~mask));
      }
      test::ScopedEnv home_env("HOME", own_home.string());

      // The build folder may be closed to another user (a checkout under a private folder).
      const fs::path probe = dir.path() / "ops_probe";
      fs::copy_file(CONNECTOR_OPS_PROBE, probe);
      fs::permissions(probe, static_cast<fs::perms>(0755));
      auto run = test::run_process({probe.string(), "run"}, script, 20000, {user, mask});
      EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
      const std::vector<std::string> lines = test::probe_answers(run.out);
      ASSERT_EQ(lines.size(), 6u) << run.out;
      EXPECT_NE(lines[1].find("\"changed\":true"), std::string::npos) << lines[1];
      EXPECT_NE(lines[3].find("\"changed\":false"), std::string::npos) << lines[3];
      EXPECT_NE(lines[4].find("{\"client\":\"codex\",\"available\":true"), std::string::npos)
          << lines[4];
      EXPECT_TRUE(lines[5].starts_with("{\"ok\":{\"client\":\"codex\",\"restoredFiles\":2,"))
          << lines[5];
      EXPECT_EQ(test::read_file(config), "# mine\nmodel = \"o3\"\n");
      EXPECT_FALSE(fs::exists(own_home / ".codex/fernlark-models.json"));
      for (const auto& entry : fs::recursive_directory_iterator(own_home)) {
        struct stat info;
        ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, owner) << entry.path();
      }
    }
  }
}

// The page's whole road through the operations probe: discovery from a loopback relay, preview,
// import, and a restore that puts the file back.
TEST_F(ImportCommands, RunThroughTheOperationsProbe) {
  test::WithoutProxies no_proxies;
  test::ScopedEnv home_env("HOME", home.path().string());
  test::WithOnlyHome only_home;
  test::TestRelay relay;
  relay.answer("/v1/models", 200, R"({"object":"list","data":[{"id":"gpt-5.5"}]})");
  const fs::path config = home.path() / ".codex/config.toml";
  fs::create_directories(config.parent_path());
  test::write_file(config, "# mine\nmodel = \"o3\"\n");

  const std::string selection =
      R"({"input": {"discoveryId": "$discoveryId", "selectedModels": ["gpt-5.5"],
          "defaultModel": "gpt-5.5", "toolSearch": "auto",
          "options": {"claudeModels": {}, "artifactMode": "preserve", "webSearch": "live"}}})";
  auto run = test::run_process({CONNECTOR_OPS_PROBE, "run"},
                               R"([{"name": "discover_models", "args": {"input": {"client": "codex",
          "apiKey": "sk-relay", "baseUrl": ")" +
                                   relay.base_url() + R"("}}},
          {"name": "preview_config", "args": )" +
                                   selection + R"(},
          {"name": "import_config", "args": )" +
                                   selection + R"(},
          {"name": "preview_config", "args": )" +
                                   selection + R"(},
          {"name": "restore_points"},
          {"name": "restore_config", "args": {"client": "codex", "reviewId": "$reviewId:codex",
                                              "overwriteModified": false}}])");
  EXPECT_EQ(run.exit_code, 1) << run.err;
  const std::vector<std::string> lines = test::probe_answers(run.out);
  ASSERT_EQ(lines.size(), 6u) << run.out;
  EXPECT_TRUE(lines[0].starts_with("{\"ok\":{\"discoveryId\":")) << lines[0];
  EXPECT_TRUE(
      lines[1].starts_with("{\"ok\":{\"toolSearchEnabled\":false,\"toolSearchState\":"
                           "\"unknown\",\"summary\":\"保留图片、上下文和思考能力；联网搜索："
                           "实时。\""))
      << lines[1];
  EXPECT_TRUE(
      lines[2].starts_with("{\"ok\":{\"client\":\"codex\",\"model\":\"gpt-5.5\","
                           "\"selectedModels\":[\"gpt-5.5\"],\"baseUrl\":\"" +
                           relay.base_url() + "\",\"changed\":true,\"configPath\":\"" +
                           config.string() + "\",\"nextSteps\":["))
      << lines[2];
  EXPECT_EQ(lines[3], "{\"error\":\"请先获取可用模型。\"}");
  EXPECT_TRUE(lines[5].starts_with("{\"ok\":{\"client\":\"codex\",\"restoredFiles\":2,"))
      << lines[5];
  EXPECT_EQ(test::read_file(config), "# mine\nmodel = \"o3\"\n");
  EXPECT_FALSE(fs::exists(home.path() / ".codex/fernlark-models.json"));
}

// The refusals of a folder that cannot be written into, for the path as shown.
std::string unwritable(const fs::path& path) {
  return path.string() + " 不可写入，未修改任何配置。请先恢复该目录的写权限（chmod u+w " +
         path.string() + "）后重试。";
}
std::string not_a_folder(const fs::path& path) {
  return path.string() + " 不是文件夹，未修改任何配置。请将它移走后重试。";
}

// Lets the test's own user take its folders apart again, whatever modes a case left.
void open_up(const fs::path& root) {
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it)
    if (!it->is_symlink() && it->is_directory())
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add);
}

// A home in a temporary folder that the operations probe works on as one user: this process's, or
// another one's when this process is root (then the home and all in it are theirs).
class ProbeHome {
 public:
  explicit ProbeHome(std::optional<unsigned> user) : user_(user) {
    fs::permissions(dir_.path(), static_cast<fs::perms>(0711));
    fs::create_directory(home());
    relay_.answer("/v1/models", 200,
                  R"({"object":"list","data":[{"id":"gpt-5.5"},{"id":"claude-sonnet-4-6"}]})");
  }
  ~ProbeHome() { open_up(dir_.path()); }

  fs::path home() const { return dir_.path() / "home"; }

  // Gives every entry under the home to the user.
  void hand_over() const {
    if (!user_) return;
    ASSERT_EQ(::chown(home().c_str(), *user_, *user_), 0);
    for (const auto& entry : fs::recursive_directory_iterator(home()))
      ASSERT_EQ(::lchown(entry.path().c_str(), *user_, *user_), 0);
  }

  // Discovery for the client, then each call by its name (restore_points, restore_config for the
  // client, or preview_config or import_config of one model); the answers after the discovery's.
  std::vector<std::string> run(const std::string& client, const std::vector<std::string>& calls,
                               unsigned umask = 022) const {
    const bool codex = client == "codex";
    const std::string model = codex ? "gpt-5.5" : "claude-sonnet-4-6";
    const std::string selection =
        R"({"input": {"discoveryId": "$discoveryId", "selectedModels": [")" + model +
        R"("], "defaultModel": ")" + model +
        R"(", "toolSearch": "auto", "options": {"claudeModels": {}, "artifactMode": "preserve",
        "webSearch": ")" +
        (codex ? "live" : "preserve") + R"("}}})";
    std::string script = R"([{"name": "discover_models", "args": {"input": {"client": ")" + client +
                         R"(", "apiKey": "sk-relay", "baseUrl": ")" + relay_.base_url() + R"("}}})";
    for (const std::string& call : calls) {
      if (call == "restore_points")
        script += R"(, {"name": "restore_points"})";
      else if (call == "restore_config")
        script += R"(, {"name": "restore_config", "args": {"client": ")" + client +
                  R"(", "reviewId": "$reviewId:)" + client + R"(", "overwriteModified": false}})";
      else
        script += R"(, {"name": ")" + call + R"(", "args": )" + selection + "}";
    }
    script += "]";
    test::ScopedEnv home_env("HOME", home().string());
    auto ran = test::run_process({probe().string(), "run"}, script, 20000, {user_, umask});
    auto lines = test::probe_answers(ran.out);
    EXPECT_EQ(lines.size(), calls.size() + 1) << ran.out << ran.err;
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
  }

 private:
  test::WithoutProxies no_proxies_;
  test::WithOnlyHome only_home_;
  std::optional<unsigned> user_;
  test::TempDir dir_;
  test::TestRelay relay_;

  // One copy for every run: the build folder may be closed to another user (a checkout under a
  // private folder).
  static fs::path probe() {
    static test::TempDir dir;
    static const fs::path copy = [] {
      fs::permissions(dir.path(), static_cast<fs::perms>(0711));
      fs::copy_file(CONNECTOR_OPS_PROBE, dir.path() / "ops_probe");
      fs::permissions(dir.path() / "ops_probe", static_cast<fs::perms>(0755));
      return dir.path() / "ops_probe";
    }();
    return copy;
  }
};

// The users a case runs as: this process's own; when it is root, another user too, who cannot
// write a folder its modes close and for whom the rows of a user are meant.
std::vector<std::optional<unsigned>> users_to_run() {
  if (::geteuid() == 0) return {OTHER, std::nullopt};
  return {std::nullopt};
}

// What the files already show of the folders an import makes or writes into, and of the backup
// folder's lock: the preview refuses as the import does, with the path and a way out, and neither
// makes anything. Root may write into any folder, so the rows of modes pass for root.
TEST_F(ImportCommands, PreviewAndImportMeetWhatTheFoldersShowBeforeAnythingIsMade) {
  struct Made {
    const char* path;  // under the home; "" the home itself
    std::uint32_t mode;
    bool file = false;
  };
  struct Case {
    const char* name;
    const char* client;
    std::vector<Made> made;
    const char* refused;  // the path the refusal names, under the home
    std::string (*message)(const fs::path&);
    bool root_too;  // root is refused alike; else root imports
  } cases[] = {
      {"a Codex folder that cannot be written",
       "codex",
       {{".codex", 0555}, {".codex/config.toml", 0644, true}},
       ".codex",
       unwritable,
       false},
      {"a Codex folder that is a file",
       "codex",
       {{".codex", 0644, true}},
       ".codex",
       not_a_folder,
       true},
      {"a Claude Desktop folder that cannot be written",
       "claude-desktop",
       {{".config", 0755}, {".config/Claude", 0555}},
       ".config/Claude",
       unwritable,
       false},
      {"a VS Code user folder that is a file",
       "claude-vscode",
       {{".config", 0755}, {".config/Code", 0755}, {".config/Code/User", 0644, true}},
       ".config/Code/User",
       not_a_folder,
       true},
      {"a backup folder that is a file",
       "codex",
       {{".fernlark-connect", 0600, true}},
       ".fernlark-connect",
       not_a_folder,
       true},
      {"a backup folder that cannot be written",
       "codex",
       {{".fernlark-connect", 0500}},
       ".fernlark-connect",
       unwritable,
       false},
      {"a lock that is a folder",
       "codex",
       {{".fernlark-connect", 0700}, {".fernlark-connect/write.lock", 0700}},
       ".fernlark-connect/write.lock",
       [](const fs::path& path) {
         return path.string() + " 不是普通文件，未修改任何配置。请将它移走后重试。";
       },
       true},
      {"a lock that cannot be opened",
       "codex",
       {{".fernlark-connect", 0700}, {".fernlark-connect/write.lock", 0000, true}},
       ".fernlark-connect/write.lock",
       [](const fs::path& path) {
         return path.string() + " 无法读写，未修改任何配置。请先恢复它的读写权限（chmod u+rw " +
                path.string() + "）后重试。";
       },
       false},
      {"a home that cannot be written and no backup folder yet",
       "codex",
       {{"", 0555}, {".codex", 0755}, {".codex/config.toml", 0644, true}},
       "",
       unwritable,
       false},
  };
  for (const Case& c : cases) {
    for (std::optional<unsigned> user : users_to_run()) {
      const bool as_root = !user && ::geteuid() == 0;
      SCOPED_TRACE(std::string(c.name) + (as_root ? ", as root" : ", as the user"));
      ProbeHome probe(user);
      for (const Made& made : c.made) {
        const fs::path path = probe.home() / made.path;
        if (made.file)
          test::write_file(path, "model = \"o3\"\n");
        else
          fs::create_directories(path);
      }
      probe.hand_over();
      for (auto made = std::rbegin(c.made); made != std::rend(c.made); ++made)
        fs::permissions(probe.home() / made->path, static_cast<fs::perms>(made->mode));
      const auto before = tree_of(probe.home());

      auto lines = probe.run(c.client, {"preview_config", "import_config"});
      ASSERT_EQ(lines.size(), 2u);
      fs::path named = probe.home() / c.refused;
      if (named.filename().empty()) named = named.parent_path();
      const std::string refused = "{\"error\":\"" + c.message(named) + "\"}";
      if (as_root && !c.root_too) {
        EXPECT_TRUE(lines[0].starts_with("{\"ok\":")) << lines[0];
        EXPECT_TRUE(lines[1].starts_with("{\"ok\":")) << lines[1];
        continue;
      }
      EXPECT_EQ(lines[0], refused);
      EXPECT_EQ(lines[1], refused);
      EXPECT_EQ(tree_of(probe.home()), before);
    }
  }
}

// A link on the way that leads nowhere or in a loop would let the checks pass on the folder that
// holds it and the import fail at its first folder, leaving the backup folder behind: the preview
// names the link as the import does, and neither makes anything.
TEST_F(ImportCommands, ALinkOnTheWayThatLeadsNowhereIsNamedByThePreview) {
  struct Case {
    const char* client;
    const char* variable;
    const char* folder;  // under the home
    const char* link;    // under the home, and what it holds
    const char* target;
    const char* refusal;  // after the link
  } cases[] = {
      {"codex", "CODEX_HOME", "dang/codex", "dang", "nothere",
       " 是指向不存在位置的符号链接，未修改任何配置。请修正或删除该链接后重试。"},
      {"claude", "CLAUDE_CONFIG_DIR", "dang/x/y", "dang", "nothere",
       " 是指向不存在位置的符号链接，未修改任何配置。请修正或删除该链接后重试。"},
      {"codex", "CODEX_HOME", "loop/codex", "loop", "loop",
       " 是循环的符号链接，未修改任何配置。请修正或删除该链接后重试。"},
  };
  for (const Case& c : cases) {
    for (std::optional<unsigned> user : users_to_run()) {
      SCOPED_TRACE(std::string(c.variable) + " below " + c.link + (user ? ", as the user" : ""));
      ProbeHome probe(user);
      fs::create_symlink(c.target, probe.home() / c.link);
      probe.hand_over();
      test::ScopedEnv placed(c.variable, (probe.home() / c.folder).string());
      const auto before = tree_of(probe.home());
      auto lines = probe.run(c.client, {"preview_config", "import_config"});
      ASSERT_EQ(lines.size(), 2u);
      const std::string refused =
          "{\"error\":\"" + (probe.home() / c.link).string() + c.refusal + "\"}";
      EXPECT_EQ(lines[0], refused) << "preview";
      EXPECT_EQ(lines[1], refused) << "import";
      EXPECT_EQ(tree_of(probe.home()), before);
    }
  }
}

// Claude Code's folder named by a second spelling of VS Code's user folder (a link, a "..", a bind
// mount) would have the import write Claude's settings, the key among them, into VS Code's before
// VS Code's own write finds it changed. With no settings file there yet, preview and import name
// both spellings and the setting, and make nothing.
TEST_F(ImportCommands, VsCodesFolderUnderASecondSpellingIsRefusedBeforeItsFileIsThere) {
  if (::geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
  struct Case {
    const char* name;
    const char* claude_folder;  // under the home
  } cases[] = {
      {"a link to VS Code's folder", "cl/User"},
      {"a \"..\" after a folder still to be made", ".config/Code/x/../User"},
      {"a bind mount of VS Code's user folder", "bound"},
  };
  for (const Case& c : cases) {
    for (std::optional<unsigned> user : users_to_run()) {
      SCOPED_TRACE(std::string(c.name) + (user ? ", as the user" : ""));
      ProbeHome probe(user);
      const fs::path vscode_user = probe.home() / ".config/Code/User";
      fs::create_directories(vscode_user);
      fs::create_directory_symlink(vscode_user.parent_path(), probe.home() / "cl");
      fs::create_directory(probe.home() / "bound");
      probe.hand_over();
      ASSERT_EQ(
          ::mount(vscode_user.c_str(), (probe.home() / "bound").c_str(), nullptr, MS_BIND, nullptr),
          0);
      test::ScopedEnv placed("CLAUDE_CONFIG_DIR", (probe.home() / c.claude_folder).string());
      const auto before = tree_of(probe.home());
      auto lines = probe.run("claude-vscode", {"preview_config", "import_config"});
      ::umount2((probe.home() / "bound").c_str(), MNT_DETACH);
      ASSERT_EQ(lines.size(), 2u);
      const std::string refused = "{\"error\":\"" +
                                  (probe.home() / c.claude_folder / "settings.json").string() +
                                  " 与 " + (vscode_user / "settings.json").string() +
                                  " 是同一个文件，未修改任何配置。请将 环境变量 CLAUDE_CONFIG_DIR "
                                  "改为另一个目录后重试。\"}";
      EXPECT_EQ(lines[0], refused) << "preview";
      EXPECT_EQ(lines[1], refused) << "import";
      EXPECT_EQ(tree_of(probe.home()), before);
    }
  }
}

// A restore whose file lies in a folder the user cannot write is refused before it puts anything
// back, not after the first file; root may write there and restores.
TEST_F(ImportCommands, ARestoreIntoAFolderThatCannotBeWrittenPutsNothingBack) {
  for (std::optional<unsigned> user : users_to_run()) {
    const bool as_root = !user && ::geteuid() == 0;
    SCOPED_TRACE(as_root ? "as root" : "as the user");
    ProbeHome probe(user);
    const fs::path vscode = probe.home() / ".config/Code/User/settings.json";
    test::write_file(vscode, "{\n  \"editor.fontSize\": 14\n}\n");
    probe.hand_over();
    auto imported = probe.run("claude-vscode", {"import_config"});
    ASSERT_EQ(imported.size(), 1u);
    ASSERT_TRUE(imported[0].starts_with("{\"ok\":")) << imported[0];
    fs::permissions(probe.home() / ".claude", static_cast<fs::perms>(0555));
    const auto before = tree_of(probe.home());

    auto restored = probe.run("claude-vscode", {"restore_points", "restore_config"});
    ASSERT_EQ(restored.size(), 2u);
    if (as_root) {
      EXPECT_TRUE(restored[1].starts_with("{\"ok\":")) << restored[1];
      EXPECT_EQ(test::read_file(vscode), "{\n  \"editor.fontSize\": 14\n}\n");
      continue;
    }
    EXPECT_EQ(restored[1], "{\"error\":\"" + unwritable(probe.home() / ".claude") + "\"}");
    EXPECT_EQ(tree_of(probe.home()), before);
  }
}

// The backup records already there are met before anything is made, in the preview as in the
// import: an interrupted import's marker, a manifest that does not read, and one whose files the
// client's folder setting has since moved away from. A restore with nothing to restore makes
// nothing either.
TEST_F(ImportCommands, PreviewAndImportMeetTheBackupRecordsBeforeAnythingIsMade) {
  const fs::path backup = home.path() / ".fernlark-connect";
  const fs::path config = home.path() / ".codex/config.toml";
  test::write_file(config, "model = \"o3\"\n");
  auto restored = restore_config(state, Client::CODEX, "x", false);
  ASSERT_FALSE(restored.has_value());
  EXPECT_EQ(restored.error(), "没有可恢复的配置备份。");
  EXPECT_FALSE(fs::exists(backup));

  std::map<std::string, std::string> manifests;
  for (Client client : {Client::CODEX, Client::CLAUDE}) {
    seed_cache(client);
    auto first = import_config(state, input);
    ASSERT_TRUE(first.has_value()) << first.error();
    const std::string name = std::string(records::client_name(client)) + ".backup.json";
    manifests[name] = test::read_file(backup / name);
  }
  struct Case {
    const char* name;
    Client client;
    std::function<void(storage::ClientPaths&)> set_up;
    std::string refusal;
  } cases[] = {
      {"an interrupted import", Client::CODEX,
       [&](storage::ClientPaths&) {
         test::write_file(backup / "codex.pending.json", manifests["codex.backup.json"]);
         fs::permissions(backup / "codex.pending.json", static_cast<fs::perms>(0600));
       },
       "上次导入被中断，请先点击恢复配置。"},
      {"a manifest that does not read", Client::CODEX,
       [&](storage::ClientPaths&) { test::write_file(backup / "codex.backup.json", "{"); },
       "备份文件损坏，未修改任何配置。"},
      {"a Codex folder moved since the import", Client::CODEX,
       [&](storage::ClientPaths& paths) { paths.codex_home = home.path() / "elsewhere"; },
       "客户端配置目录已改变，自动恢复已停止。请切回原目录后恢复。"},
      {"a Claude Code folder moved since the import", Client::CLAUDE,
       [&](storage::ClientPaths& paths) { paths.claude_config_dir = home.path() / "elsewhere"; },
       "客户端配置目录已改变，自动恢复已停止。请切回原目录后恢复。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storage::ClientPaths paths = state.paths;
    c.set_up(paths);
    desktop::AppState tried{paths};
    seed_cache(tried, c.client);
    test::write_file(config, "model = \"o3\"\n");
    const auto before = tree_of(home.path());
    auto preview = preview_config(tried, input);
    EXPECT_EQ(preview ? "ok" : preview.error(), c.refusal);
    auto imported = import_config(tried, input);
    EXPECT_EQ(imported ? "imported" : imported.error(), c.refusal);
    EXPECT_EQ(tree_of(home.path()), before);
    fs::remove(backup / "codex.pending.json");
    for (const auto& [name, text] : manifests) test::write_file(backup / name, text);
  }
}

// A blocked assessment is refused before the lock: no backup folder, no lock.
TEST_F(ImportCommands, ABlockedCodexProfileMakesNothing) {
  test::write_file(home.path() / ".codex/config.toml", "profile = \"work\"\n");
  seed_cache(Client::CODEX);
  const auto before = tree_of(home.path());
  auto imported = import_config(state, input);
  ASSERT_FALSE(imported.has_value());
  EXPECT_EQ(imported.error(), "Codex 当前启用了自定义 profile，请先切回默认配置后再导入。");
  EXPECT_EQ(tree_of(home.path()), before);
}

// Only a file the import changes must be writable: a repeat import leaves a read-only file it
// would not change alone.
TEST_F(ImportCommands, ARepeatImportPassesAnUnchangedReadOnlyFile) {
  const fs::path config = home.path() / ".codex/config.toml";
  test::write_file(config, "model = \"o3\"\n");
  seed_cache(Client::CODEX);
  auto first = import_config(state, input);
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_TRUE(first->changed);
  fs::permissions(config, static_cast<fs::perms>(0444));
  const std::string text = test::read_file(config);
  seed_cache(Client::CODEX);
  auto preview = preview_config(state, input);
  EXPECT_TRUE(preview.has_value()) << preview.error();
  auto second = import_config(state, input);
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_FALSE(second->changed);
  EXPECT_EQ(test::read_file(config), text);
}

// One file planned twice would be written by the first write and then found changed by the
// second, halfway through the import: the same path, or one file under two names. Preview and
// import refuse it naming the file and the setting that makes it so, and make nothing.
TEST_F(ImportCommands, OneFilePlannedTwiceIsRefusedBeforeAnythingIsMade) {
  const fs::path user_folder = home.path() / ".config/Code/User";
  const fs::path vscode = user_folder / "settings.json";
  const fs::path elsewhere = home.path() / "elsewhere";
  const std::string vscode_setting =
      "请将 VS Code 设置 claudeCode.environmentVariables 中的 CLAUDE_CONFIG_DIR "
      "改为另一个目录后重试。";
  auto naming = [](const fs::path& folder) {
    return "{\"claudeCode.environmentVariables\": [{\"name\": \"CLAUDE_CONFIG_DIR\", \"value\": "
           "\"" +
           folder.string() + "\"}]}\n";
  };
  struct Case {
    const char* name;
    std::string vscode_text;
    const char* linked;  // under the home, a second name of VS Code's settings; nothing: none
    std::string refusal;
  } cases[] = {
      {"CLAUDE_CONFIG_DIR naming VS Code's own folder", naming(user_folder), nullptr,
       vscode.string() + " 是本次导入要写入的两个配置文件，未修改任何配置。" + vscode_setting},
      {"Claude Code's settings a hard link of VS Code's", "{}\n", ".claude/settings.json",
       (home.path() / ".claude/settings.json").string() + " 与 " + vscode.string() +
           " 是同一个文件（硬链接或挂载），未修改任何配置。请删除其中一个名称或将它卸载后重试。"},
      {"CLAUDE_CONFIG_DIR naming a folder with a hard link of VS Code's settings",
       naming(elsewhere), "elsewhere/settings.json",
       (elsewhere / "settings.json").string() + " 与 " + vscode.string() +
           " 是同一个文件，未修改任何配置。" + vscode_setting},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home.path() / ".claude");
    fs::remove_all(elsewhere);
    test::write_file(vscode, c.vscode_text);
    fs::permissions(vscode, static_cast<fs::perms>(0644));
    if (c.linked) {
      fs::create_directories((home.path() / c.linked).parent_path());
      fs::create_hard_link(vscode, home.path() / c.linked);
    }
    const auto before = tree_of(home.path());
    seed_cache(Client::CLAUDE_VSCODE);
    auto preview = preview_config(state, input);
    EXPECT_EQ(preview ? "ok" : preview.error(), c.refusal);
    auto imported = import_config(state, input);
    EXPECT_EQ(imported ? "imported" : imported.error(), c.refusal);
    EXPECT_EQ(tree_of(home.path()), before);
  }
}

// A backup manifest holds the earlier texts escaped as JSON, which can make it larger than the
// files: one over the size limit is refused by the preview as by the import, before the backup
// folder and its lock are made.
TEST_F(ImportCommands, ABackupOverTheSizeLimitIsRefusedBeforeAnythingIsMade) {
  std::string quotes;
  for (int i = 0; i < 2200 * 1024; ++i) quotes += "\\\"";
  test::write_file(settings(), "{\"notes\": \"" + quotes + "\"}\n");
  seed_cache(Client::CLAUDE);
  const auto before = tree_of(home.path());
  auto preview = preview_config(state, input);
  EXPECT_EQ(preview ? "ok" : preview.error(), "配置备份超过大小限制，未修改客户端配置。");
  auto imported = import_config(state, input);
  EXPECT_EQ(imported ? "imported" : imported.error(), "配置备份超过大小限制，未修改客户端配置。");
  EXPECT_EQ(tree_of(home.path()), before);
}

// An import that is running holds the lock while its pending marker is there: another preview or
// import says so rather than calling it interrupted, and makes nothing; once the lock is free,
// the marker is an interrupted import's.
TEST_F(ImportCommands, ARunningImportIsNotReportedAsAnInterruptedOne) {
  const fs::path backup = home.path() / ".fernlark-connect";
  test::write_file(home.path() / ".codex/config.toml", "model = \"o3\"\n");
  fs::create_directory(backup);
  fs::permissions(backup, static_cast<fs::perms>(0700));
  test::write_file(backup / "codex.pending.json", "{}");
  fs::permissions(backup / "codex.pending.json", static_cast<fs::perms>(0600));
  test::write_file(backup / "write.lock", "");
  fs::permissions(backup / "write.lock", static_cast<fs::perms>(0600));
  const int held = ::open((backup / "write.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  const auto before = tree_of(home.path());
  struct Case {
    bool locked;
    const char* refusal;
  } cases[] = {
      {true, "另一个导入操作正在进行，请稍后重试。"},
      {false, "上次导入被中断，请先点击恢复配置。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locked ? "while the lock is held" : "after it is released");
    if (!c.locked) ::close(held);
    seed_cache(Client::CODEX);
    auto preview = preview_config(state, input);
    EXPECT_EQ(preview ? "ok" : preview.error(), c.refusal);
    auto imported = import_config(state, input);
    EXPECT_EQ(imported ? "imported" : imported.error(), c.refusal);
    EXPECT_EQ(tree_of(home.path()), before);
  }
}

// The flags chattr sets, added for one case and taken off again so that its folder can be removed.
class FileFlags {
 public:
  FileFlags() = default;
  FileFlags(const FileFlags&) = delete;
  FileFlags& operator=(const FileFlags&) = delete;
  ~FileFlags() {
    for (const auto& [path, flag] : added_) test::change_file_flag(path, flag, false);
  }
  // False where the file system or the process cannot set it.
  bool add(const fs::path& path, int flag) {
    if (!test::change_file_flag(path, flag, true)) return false;
    added_.emplace_back(path, flag);
    return true;
  }

 private:
  std::vector<std::pair<fs::path, int>> added_;
};

// A file or folder mounted over another for one case, read-only if asked.
class BindMount {
 public:
  BindMount(const fs::path& source, const fs::path& target, bool read_only = false)
      : target_(target) {
    mounted_ = ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (mounted_ && read_only &&
        ::mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      ::umount2(target_.c_str(), MNT_DETACH);
      mounted_ = false;
    }
  }
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;
  ~BindMount() {
    if (mounted_) ::umount2(target_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path target_;
  bool mounted_ = false;
};

// A file the system will not let anyone replace, whatever its mode and owner allow: the preview
// asks the system for its attributes and refuses as the import does, with the file and the way
// out, and neither makes anything. Root is refused alike.
TEST_F(ImportCommands, AFileTheSystemWillNotLetBeReplacedIsRefusedBeforeAnythingIsMade) {
  if (::geteuid() != 0) GTEST_SKIP() << "setting a file's attributes and mounting need root";
  const std::string codex_config = "model = \"o3\"\n";
  auto immutable = [](const fs::path& path) {
    return path.string() +
           " 设有不可修改属性（immutable），未修改任何配置。请先解除该属性（chattr -i " +
           path.string() + "）后重试。";
  };
  auto append_only = [](const fs::path& path) {
    return path.string() +
           " 设有只可追加属性（append-only），未修改任何配置。请先解除该属性（chattr -a " +
           path.string() + "）后重试。";
  };
  auto mount_point = [](const fs::path& path) {
    return path.string() + " 是挂载点，无法被替换，未修改任何配置。请先卸载它（umount " +
           path.string() + "）后重试。";
  };
  auto read_only = [](const fs::path& path) {
    return path.string() +
           " 位于只读文件系统，未修改任何配置。请先将该文件系统重新挂载为可写后重试。";
  };
  enum class Obstacle { IMMUTABLE, APPEND_ONLY, MOUNT_POINT, READ_ONLY };
  struct Case {
    const char* name;
    const char* client;
    const char* held;  // under the home
    Obstacle obstacle;
    bool imported_before = false;  // the held file is the manifest of a first import
  } cases[] = {
      {"an immutable Codex config", "codex", ".codex/config.toml", Obstacle::IMMUTABLE},
      {"an immutable Codex folder", "codex", ".codex", Obstacle::IMMUTABLE},
      {"an append-only Claude Code settings", "claude", ".claude/settings.json",
       Obstacle::APPEND_ONLY},
      {"an immutable VS Code settings", "claude-vscode", ".config/Code/User/settings.json",
       Obstacle::IMMUTABLE},
      {"an immutable Claude Desktop config", "claude-desktop",
       ".config/Claude/claude_desktop_config.json", Obstacle::IMMUTABLE},
      {"an immutable backup manifest", "codex", ".fernlark-connect/codex.backup.json",
       Obstacle::IMMUTABLE, true},
      {"an immutable backup folder", "codex", ".fernlark-connect", Obstacle::IMMUTABLE, true},
      {"an immutable lock file", "codex", ".fernlark-connect/write.lock", Obstacle::IMMUTABLE,
       true},
      {"a Codex config that is a mount point", "codex", ".codex/config.toml",
       Obstacle::MOUNT_POINT},
      {"a Codex folder mounted read-only", "codex", ".codex", Obstacle::READ_ONLY},
  };
  for (const Case& c : cases) {
    for (std::optional<unsigned> user : users_to_run()) {
      SCOPED_TRACE(std::string(c.name) + (user ? ", as the user" : ", as root"));
      ProbeHome probe(user);
      test::write_file(probe.home() / ".codex/config.toml", codex_config);
      test::write_file(probe.home() / ".claude/settings.json", "{}\n");
      test::write_file(probe.home() / ".config/Code/User/settings.json", "{}\n");
      test::write_file(probe.home() / ".config/Claude/claude_desktop_config.json", "{}\n");
      test::write_file(probe.home() / "elsewhere", codex_config);
      probe.hand_over();
      if (c.imported_before) {
        auto first = probe.run(c.client, {"import_config"});
        ASSERT_EQ(first.size(), 1u);
        ASSERT_TRUE(first[0].starts_with("{\"ok\":")) << first[0];
        test::write_file(probe.home() / ".codex/config.toml", codex_config);
      }
      const fs::path held = probe.home() / c.held;
      FileFlags flags;
      std::optional<BindMount> mount;
      std::string refusal;
      if (c.obstacle == Obstacle::MOUNT_POINT) {
        mount.emplace(probe.home() / "elsewhere", held);
        if (!mount->mounted()) GTEST_SKIP() << "this system does not let the test mount a file";
        refusal = mount_point(held);
      } else if (c.obstacle == Obstacle::READ_ONLY) {
        mount.emplace(held, held, true);
        if (!mount->mounted()) GTEST_SKIP() << "this system does not let the test mount a folder";
        refusal = read_only(held);
      } else {
        const bool fixed = c.obstacle == Obstacle::IMMUTABLE;
        if (!flags.add(held, fixed ? FS_IMMUTABLE_FL : FS_APPEND_FL))
          GTEST_SKIP() << "the file system of " << held
                       << " keeps no immutable or append-only flag";
        refusal = fixed ? immutable(held) : append_only(held);
      }
      const auto before = tree_of(probe.home());
      auto lines = probe.run(c.client, {"preview_config", "import_config"});
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_EQ(lines[0], "{\"error\":\"" + refusal + "\"}") << "preview";
      EXPECT_EQ(lines[1], "{\"error\":\"" + refusal + "\"}") << "import";
      EXPECT_EQ(tree_of(probe.home()), before);
    }
  }
}

// A restore meets a file the system keeps unchanged before it puts anything back, as the import
// does, and names it with its way out.
TEST_F(ImportCommands, ARestoreOfAFileTheSystemKeepsUnchangedPutsNothingBack) {
  if (::geteuid() != 0) GTEST_SKIP() << "setting a file's attributes needs root";
  for (std::optional<unsigned> user : users_to_run()) {
    SCOPED_TRACE(user ? "as the user" : "as root");
    ProbeHome probe(user);
    test::write_file(probe.home() / ".codex/config.toml", "model = \"o3\"\n");
    probe.hand_over();
    auto imported = probe.run("codex", {"import_config"});
    ASSERT_EQ(imported.size(), 1u);
    ASSERT_TRUE(imported[0].starts_with("{\"ok\":")) << imported[0];
    const fs::path held = probe.home() / ".codex/config.toml";
    FileFlags flags;
    if (!flags.add(held, FS_IMMUTABLE_FL))
      GTEST_SKIP() << "the file system of " << held << " keeps no immutable flag";
    const auto before = tree_of(probe.home());
    auto lines = probe.run("codex", {"restore_points", "restore_config"});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1],
              "{\"error\":\"" + held.string() +
                  " 设有不可修改属性（immutable），未修改任何配置。请先解除该属性（chattr "
                  "-i " +
                  held.string() + "）后重试。\"}");
    EXPECT_EQ(tree_of(probe.home()), before);
  }
}

// The tool's own folders and files get the modes it needs whatever the user's umask, so that an
// import never makes a folder it then cannot write, or a file that the next run cannot read.
TEST_F(ImportCommands, TheToolsOwnFoldersAndFilesHaveTheirModesWhateverTheUmask) {
  const std::map<std::string, std::uint32_t> modes = {
      {".fernlark-connect", 0700},
      {".fernlark-connect/write.lock", 0600},
      {".fernlark-connect/codex.backup.json", 0600},
      {".codex", 0700},
      {".codex/config.toml", 0600},
      {".codex/fernlark-models.json", 0600},
  };
  for (unsigned mask : {0277u, 0777u}) {
    for (std::optional<unsigned> user : users_to_run()) {
      SCOPED_TRACE((mask == 0277 ? "umask 0277" : "umask 0777") +
                   std::string(user ? ", as the user" : ", as root"));
      ProbeHome probe(user);
      probe.hand_over();
      for (const char* changed : {"\"changed\":true", "\"changed\":false"}) {
        auto lines = probe.run("codex", {"import_config"}, mask);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(changed), std::string::npos) << lines[0];
      }
      for (const auto& [path, mode] : modes) {
        struct stat info;
        ASSERT_EQ(::lstat((probe.home() / path).c_str(), &info), 0) << path;
        EXPECT_EQ(info.st_mode & 07777, mode) << path;
      }
    }
  }
}

}  // namespace
}  // namespace connector::lib
