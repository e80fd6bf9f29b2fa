// Client paths come from the home folder and five environment variables, all handed in through a
// fake system platform, so the real home folder is never used.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "storage/client_paths.h"
#include "support/fake_system.h"
#include "support/test_support.h"

namespace connector::storage {
namespace {

namespace fs = std::filesystem;
using records::Client;
using test::TempDir;
using Variables = std::map<std::string, std::string>;

// The home folder is a temporary folder; the environment holds only `variables`.
struct Environment {
  TempDir home;
  // A fresh default argument means each call sees only the variables it names.
  std::expected<ClientPaths, std::string> resolve(Variables variables = {}) {
    return resolve_client_paths(test::fake_system_platform(std::move(variables), home.path()));
  }
};

// With no variables set, every folder falls under the temporary home.
TEST(ResolveClientPaths, UsesTheDefaultsUnderHome) {
  Environment env;
  const fs::path home = env.home.path();
  auto paths = env.resolve();
  ASSERT_TRUE(paths.has_value()) << paths.error();
  EXPECT_EQ(paths->profile_dir, home);
  EXPECT_EQ(paths->claude_config_dir, home / ".claude");
  EXPECT_EQ(paths->desktop_data_dir, home / ".config/Claude");
  EXPECT_EQ(paths->desktop_threep_dir, home / ".config/Claude-3p");
  EXPECT_EQ(paths->vscode_settings_file, home / ".config/Code/User/settings.json");
  EXPECT_EQ(paths->codex_home, home / ".codex");
  EXPECT_EQ(paths->backup_dir, home / ".fernlark-connect");
  EXPECT_FALSE(paths->sandbox);

  // default_client_paths agrees with resolution on every folder but sets sandbox, which resolution
  // leaves false, so it is switched off before comparing.
  ClientPaths defaults = default_client_paths(home);
  EXPECT_TRUE(defaults.sandbox);
  defaults.sandbox = false;
  EXPECT_EQ(defaults.desktop_data_dir, paths->desktop_data_dir);
  EXPECT_EQ(defaults.vscode_settings_file, paths->vscode_settings_file);
}

// Each of the five variables is given as an absolute path.
TEST(ResolveClientPaths, HonoursAbsoluteOverrides) {
  Environment env;
  auto paths = env.resolve({{"CLAUDE_CONFIG_DIR", "/cfg/claude"},
                            {"CODEX_HOME", "/cfg/codex/"},
                            {"LOCALAPPDATA", "/cfg/local"},
                            {"APPDATA", "/cfg/roaming"},
                            {"XDG_CONFIG_HOME", "/cfg/xdg"}});
  ASSERT_TRUE(paths.has_value()) << paths.error();
  EXPECT_EQ(paths->claude_config_dir, "/cfg/claude");
  // The trailing slash is kept, so CODEX_HOME is not normalized.
  EXPECT_EQ(paths->codex_home, "/cfg/codex/");  // taken as given
  // LOCALAPPDATA is the parent of both desktop folders, and it wins over XDG_CONFIG_HOME.
  EXPECT_EQ(paths->desktop_data_dir, "/cfg/local/Claude");
  EXPECT_EQ(paths->desktop_threep_dir, "/cfg/local/Claude-3p");
  // APPDATA, not XDG_CONFIG_HOME, is the parent of the editor settings file.
  EXPECT_EQ(paths->vscode_settings_file, "/cfg/roaming/Code/User/settings.json");
  EXPECT_EQ(paths->profile_dir, env.home.path());  // no override for the profile and backups
  EXPECT_EQ(paths->backup_dir, env.home.path() / ".fernlark-connect");
  EXPECT_FALSE(paths->sandbox);
}

TEST(ResolveClientPaths, XdgConfigHomeIsTheDefaultParentWhenAbsolute) {
  Environment env;
  {
    // Without LOCALAPPDATA the desktop folders move under XDG_CONFIG_HOME, while APPDATA still
    // decides the editor settings path.
    auto paths = env.resolve({{"XDG_CONFIG_HOME", "/xdg"}, {"APPDATA", "/roaming"}});
    ASSERT_TRUE(paths.has_value()) << paths.error();
    EXPECT_EQ(paths->desktop_data_dir, "/xdg/Claude");
    EXPECT_EQ(paths->desktop_threep_dir, "/xdg/Claude-3p");
    EXPECT_EQ(paths->vscode_settings_file, "/roaming/Code/User/settings.json");
  }
  // An empty or relative XDG_CONFIG_HOME is passed over silently and the home defaults are used;
  // unlike the four other variables, it never causes an error.
  for (const char* ignored : {"", "relative/xdg"}) {
    SCOPED_TRACE(ignored);
    auto paths = env.resolve({{"XDG_CONFIG_HOME", ignored}});
    ASSERT_TRUE(paths.has_value()) << paths.error();
    EXPECT_EQ(paths->desktop_data_dir, env.home.path() / ".config/Claude");
    EXPECT_EQ(paths->vscode_settings_file, env.home.path() / ".config/Code/User/settings.json");
  }
}

TEST(ResolveClientPaths, EmptyOverridesCountAsUnsetAndRelativeOnesFail) {
  struct Case {
    const char* name;
    std::optional<std::string> claude, codex, local, roaming;
    std::string message;  // empty: resolves to the defaults
  };
  // When several variables are relative, the error names the first in the order CLAUDE_CONFIG_DIR,
  // CODEX_HOME, LOCALAPPDATA, APPDATA. A leading space, as in " /roaming", or a "~" makes a path
  // relative, since neither is trimmed or expanded.
  const Case cases[] = {
      {"all_empty", "", "", "", "", ""},
      {"codex_relative", std::nullopt, "codex", std::nullopt, std::nullopt,
       "CODEX_HOME 必须是绝对路径。"},
      {"claude_and_local_relative", "claude", std::nullopt, "./local", std::nullopt,
       "CLAUDE_CONFIG_DIR 必须是绝对路径。"},
      {"codex_before_local", std::nullopt, "~/.codex", "local", std::nullopt,
       "CODEX_HOME 必须是绝对路径。"},
      {"local_relative", "", "", "AppData/Local", std::nullopt, "LOCALAPPDATA 必须是绝对路径。"},
      {"local_before_roaming", std::nullopt, std::nullopt, "local", "roaming",
       "LOCALAPPDATA 必须是绝对路径。"},
      {"roaming_relative", std::nullopt, std::nullopt, std::nullopt, " /roaming",
       "APPDATA 必须是绝对路径。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Environment env;
    Variables variables;
    // nullopt leaves the variable out of the environment, while an empty string sets it to empty;
    // the all_empty case relies on this difference.
    const std::pair<const char*, const std::optional<std::string>&> values[] = {
        {"CLAUDE_CONFIG_DIR", c.claude},
        {"CODEX_HOME", c.codex},
        {"LOCALAPPDATA", c.local},
        {"APPDATA", c.roaming}};
    for (const auto& [name, value] : values) {
      if (value) variables[name] = *value;
    }
    auto paths = env.resolve(variables);
    // An empty expected message means resolution must succeed and match default_client_paths under
    // the same home.
    if (c.message.empty()) {
      ASSERT_TRUE(paths.has_value()) << paths.error();
      ClientPaths expected = default_client_paths(env.home.path());
      EXPECT_EQ(paths->claude_config_dir, expected.claude_config_dir);
      EXPECT_EQ(paths->codex_home, expected.codex_home);
      EXPECT_EQ(paths->desktop_data_dir, expected.desktop_data_dir);
      EXPECT_EQ(paths->vscode_settings_file, expected.vscode_settings_file);
    } else {
      ASSERT_FALSE(paths.has_value());
      EXPECT_EQ(paths.error(), c.message);
    }
  }
}

TEST(ResolveClientPaths, FailsWithoutAHomeFolder) {
  // The fake platform reports no home folder, so resolution fails before any variable is read.
  auto paths = resolve_client_paths(test::fake_system_platform({}, std::nullopt));
  ASSERT_FALSE(paths.has_value());
  EXPECT_EQ(paths.error(), "无法找到用户目录，配置尚未写入。");
}

TEST(PathOfKind, NamesTheNineFiles) {
  ClientPaths paths;
  paths.claude_config_dir = "/c";
  paths.desktop_data_dir = "/d";
  paths.desktop_threep_dir = "/t";
  paths.vscode_settings_file = "/v/settings.json";
  paths.codex_home = "/x";
  // The editor kind is the settings file itself, not a file in a folder; the profile file is named
  // after CONNECTOR_PROFILE_ID under configLibrary in the threep folder.
  const std::pair<ConfigFileKind, fs::path> cases[] = {
      {ConfigFileKind::CLAUDE_SETTINGS, "/c/settings.json"},
      {ConfigFileKind::CLAUDE_DESKTOP_CONFIG, "/d/claude_desktop_config.json"},
      {ConfigFileKind::CLAUDE_THREEP_CONFIG, "/t/claude_desktop_config.json"},
      {ConfigFileKind::CLAUDE_DESKTOP_PROFILE,
       "/t/configLibrary/" + std::string(CONNECTOR_PROFILE_ID) + ".json"},
      {ConfigFileKind::CLAUDE_DESKTOP_META, "/t/configLibrary/_meta.json"},
      {ConfigFileKind::CLAUDE_VSCODE, "/v/settings.json"},
      {ConfigFileKind::CODEX_CONFIG, "/x/config.toml"},
      {ConfigFileKind::CODEX_AUTH, "/x/auth.json"},
      {ConfigFileKind::CODEX_CATALOG, "/x/fernlark-models.json"},
  };
  for (const auto& [kind, expected] : cases) {
    SCOPED_TRACE(expected.string());
    EXPECT_EQ(path_of_kind(paths, kind), expected);
  }
}

TEST(ConnectorProfileId, IsACanonicalLowerCaseUuid) {
  // 36 characters: hyphens at 8, 13, 18 and 23, and lower-case hex everywhere else.
  ASSERT_EQ(CONNECTOR_PROFILE_ID.size(), 36u);
  for (std::size_t i = 0; i < CONNECTOR_PROFILE_ID.size(); ++i) {
    char c = CONNECTOR_PROFILE_ID[i];
    if (i == 8 || i == 13 || i == 18 || i == 23)
      EXPECT_EQ(c, '-') << i;
    else
      EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << i;
  }
}

TEST(MarkerPath, FilesCodexDesktopUnderCodex) {
  ClientPaths paths;
  paths.backup_dir = "/b";
  // Both CODEX and CODEX_DESKTOP map to the codex marker files, so the two clients share one
  // pending marker and one manifest.
  const std::tuple<Client, fs::path, fs::path> cases[] = {
      {Client::CLAUDE, "/b/claude.pending.json", "/b/claude.backup.json"},
      {Client::CODEX, "/b/codex.pending.json", "/b/codex.backup.json"},
      {Client::CODEX_DESKTOP, "/b/codex.pending.json", "/b/codex.backup.json"},
      {Client::CLAUDE_DESKTOP, "/b/claude-desktop.pending.json", "/b/claude-desktop.backup.json"},
      {Client::CLAUDE_VSCODE, "/b/claude-vscode.pending.json", "/b/claude-vscode.backup.json"},
  };
  for (const auto& [client, pending, backup] : cases) {
    SCOPED_TRACE(std::string(records::client_name(client)));
    EXPECT_EQ(marker_path(paths, client, MarkerFile::PENDING), pending);
    EXPECT_EQ(marker_path(paths, client, MarkerFile::MANIFEST), backup);
  }
  // storage_client folds CODEX_DESKTOP into CODEX and leaves CLAUDE_VSCODE as it is.
  EXPECT_EQ(storage_client(Client::CODEX_DESKTOP), Client::CODEX);
  EXPECT_EQ(storage_client(Client::CLAUDE_VSCODE), Client::CLAUDE_VSCODE);
}

TEST(BackupState, LooksForRegularFilesFollowingLinks) {
  TempDir dir;
  ClientPaths paths = default_client_paths(dir.path());
  fs::create_directories(paths.backup_dir);
  const fs::path b = paths.backup_dir;

  EXPECT_FALSE(pending_marker_exists(paths, Client::CLAUDE));
  EXPECT_FALSE(backup_state(paths, Client::CLAUDE));

  // A manifest alone makes backup_state true but is no pending marker; a marker for one client
  // does not count for another.
  test::write_file(b / "claude.backup.json", "{}");
  EXPECT_FALSE(pending_marker_exists(paths, Client::CLAUDE));
  EXPECT_TRUE(backup_state(paths, Client::CLAUDE));
  EXPECT_FALSE(backup_state(paths, Client::CLAUDE_VSCODE));

  // The pending marker's content is never parsed; being there is enough, and backup_state is true
  // for a client with only a pending marker.
  test::write_file(b / "codex.pending.json", "not even json");
  EXPECT_TRUE(pending_marker_exists(paths, Client::CODEX_DESKTOP));
  EXPECT_TRUE(backup_state(paths, Client::CODEX_DESKTOP));

  // A folder is no marker; a link to a file is; a dangling link is not.
  fs::create_directory(b / "claude-desktop.pending.json");
  EXPECT_FALSE(pending_marker_exists(paths, Client::CLAUDE_DESKTOP));
  EXPECT_FALSE(backup_state(paths, Client::CLAUDE_DESKTOP));
  test::write_file(dir.path() / "elsewhere.json", "{}");
  // The link points to an existing regular file, so it counts as a marker.
  fs::create_symlink(dir.path() / "elsewhere.json", b / "claude-vscode.pending.json");
  EXPECT_TRUE(pending_marker_exists(paths, Client::CLAUDE_VSCODE));
  // This link's target does not exist, so no backup state is reported.
  fs::create_symlink(dir.path() / "missing.json", b / "claude-desktop.backup.json");
  EXPECT_FALSE(backup_state(paths, Client::CLAUDE_DESKTOP));
}

TEST(BackupState, TreatsAnUnreadableFolderAsNoMarker) {
  // Root can still read a folder with no permissions, so the check would not hold there.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not apply to root";
  TempDir dir;
  ClientPaths paths = default_client_paths(dir.path());
  test::write_file(paths.backup_dir / "claude.pending.json", "{}");
  // With all permission bits removed, existence checks inside the folder fail and are reported as
  // "no marker", not as an error.
  fs::permissions(paths.backup_dir, fs::perms::none);
  EXPECT_FALSE(pending_marker_exists(paths, Client::CLAUDE));
  EXPECT_FALSE(backup_state(paths, Client::CLAUDE));
  // Owner access is given back; otherwise only root could remove the file left inside.
  fs::permissions(paths.backup_dir, fs::perms::owner_all);
}

}  // namespace
}  // namespace connector::storage
