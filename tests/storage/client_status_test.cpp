// One client's status: its status file, the backup and pending markers (filed under the storage
// client), and the detection result handed in by the caller.
#include "storage/client_status.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace connector::storage {
namespace {

namespace fs = std::filesystem;
using records::Client;

// Each test gets a fresh temporary home, and the client paths are the default layout under that
// home.
class ClientStatusTest : public ::testing::Test {
 protected:
  // Declared before paths so it is built first, since the initializer of paths reads home.path().
  test::TempDir home;
  ClientPaths paths = default_client_paths(home.path());

  // Detection stands in as a report that names the client it was asked about.
  static records::CompatibilityReport fake_detect(const ClientPaths&, Client client) {
    records::CompatibilityReport report;
    // Only CODEX reports itself installed, so the two Codex editions can be told apart even though
    // they share one config file.
    report.installed = client == Client::CODEX;
    // The single warning is the client's name, which shows the client that detection was called
    // with.
    report.warnings = {std::string(records::client_name(client))};
    return report;
  }
  // Hands back the start-up paths unchanged, so the status is computed over the default layout.
  static std::expected<ClientPaths, std::string> start_up_paths(const ClientPaths& startup,
                                                                Client) {
    return startup;
  }
  records::ClientStatus status(Client client) {
    // Every call reads the file system again, so a test can change files between calls and see the
    // change.
    return client_status_for(paths, client, start_up_paths, fake_detect);
  }
};

// CODEX and CODEX_DESKTOP name the same config.toml, and Claude Desktop's file sits under
// configLibrary with a fixed file name.
TEST_F(ClientStatusTest, ReportsEachClientsStatusFile) {
  const std::pair<Client, fs::path> files[] = {
      {Client::CLAUDE, home.path() / ".claude/settings.json"},
      {Client::CODEX, home.path() / ".codex/config.toml"},
      {Client::CLAUDE_DESKTOP, home.path() / ".config/Claude-3p/configLibrary" /
                                   "8c4f2b1e-5d3a-4e7b-9f60-2a1d7c3e9b54.json"},
      {Client::CLAUDE_VSCODE, home.path() / ".config/Code/User/settings.json"},
      {Client::CODEX_DESKTOP, home.path() / ".codex/config.toml"},
  };
  for (const auto& [client, file] : files) {
    SCOPED_TRACE(records::client_name(client));
    EXPECT_EQ(status(client).config_path, file.string());
    EXPECT_FALSE(status(client).config_exists);
    test::write_file(file, "{}");
    EXPECT_TRUE(status(client).config_exists);
    // Removed so that the next entry starts with its file absent, which matters for CODEX_DESKTOP
    // because it reuses the file just written for CODEX.
    fs::remove(file);
  }
}

TEST_F(ClientStatusTest, AFolderInPlaceOfTheFileDoesNotCount) {
  // A directory sitting at the settings path leaves config_exists false.
  fs::create_directories(home.path() / ".claude/settings.json");
  EXPECT_FALSE(status(Client::CLAUDE).config_exists);
}

TEST_F(ClientStatusTest, OnlyAPendingMarkerMeansBackupAndPending) {
  test::write_file(home.path() / ".fernlark-connect/claude.pending.json", "{}");
  auto claude = status(Client::CLAUDE);
  EXPECT_TRUE(claude.has_backup);
  EXPECT_TRUE(claude.pending);
  // Markers are filed per client, so claude.pending.json says nothing about the VS Code client.
  auto vscode = status(Client::CLAUDE_VSCODE);
  EXPECT_FALSE(vscode.has_backup);
  EXPECT_FALSE(vscode.pending);

  // A backup manifest with no pending marker gives has_backup without pending.
  test::write_file(home.path() / ".fernlark-connect/claude-vscode.backup.json", "{}");
  vscode = status(Client::CLAUDE_VSCODE);
  EXPECT_TRUE(vscode.has_backup);
  EXPECT_FALSE(vscode.pending);
}

// Both editions read the same codex.* markers, while detection is still called with each edition's
// own client value.
TEST_F(ClientStatusTest, BothCodexEditionsShareBackupStateButNotCompatibility) {
  test::write_file(home.path() / ".fernlark-connect/codex.backup.json", "{}");
  test::write_file(home.path() / ".fernlark-connect/codex.pending.json", "{}");
  auto terminal = status(Client::CODEX);
  auto desktop = status(Client::CODEX_DESKTOP);
  EXPECT_EQ(terminal.client, Client::CODEX);
  EXPECT_EQ(desktop.client, Client::CODEX_DESKTOP);
  for (const auto& s : {terminal, desktop}) {
    EXPECT_TRUE(s.has_backup);
    EXPECT_TRUE(s.pending);
    EXPECT_EQ(s.config_path, (home.path() / ".codex/config.toml").string());
  }
  EXPECT_TRUE(terminal.compatibility.installed);
  EXPECT_FALSE(desktop.compatibility.installed);
  EXPECT_EQ(terminal.compatibility.warnings, std::vector<std::string>{"codex"});
  EXPECT_EQ(desktop.compatibility.warnings, std::vector<std::string>{"codex-desktop"});
}

TEST_F(ClientStatusTest, WorksOnThePerOperationPathsButKeepsBackupsAtTheStartUpPaths) {
  const fs::path elsewhere = home.path() / "elsewhere";
  test::write_file(elsewhere / "settings.json", "{}");
  test::write_file(home.path() / ".fernlark-connect/claude-vscode.backup.json", "{}");
  // Records the settings path that detection was given, which shows detection runs on the resolved
  // paths.
  fs::path detected_with;
  auto resolve = [&](const ClientPaths& startup,
                     Client) -> std::expected<ClientPaths, std::string> {
    ClientPaths moved = startup;
    moved.vscode_settings_file = elsewhere / "settings.json";
    // The markers are still looked up in the start-up backup_dir under home, which is why
    // has_backup is true even though elsewhere holds no marker.
    moved.backup_dir = elsewhere;  // must not be used for the markers
    return moved;
  };
  auto detect = [&](const ClientPaths& used, Client client) {
    detected_with = used.vscode_settings_file;
    return fake_detect(used, client);
  };
  auto s = client_status_for(paths, Client::CLAUDE_VSCODE, resolve, detect);
  EXPECT_EQ(s.config_path, (elsewhere / "settings.json").string());
  EXPECT_TRUE(s.config_exists);
  EXPECT_TRUE(s.has_backup);
  EXPECT_EQ(detected_with, elsewhere / "settings.json");
}

TEST_F(ClientStatusTest, AResolutionFailureBecomesTheBlockedTextOverTheStartUpPaths) {
  const std::string several =
      "检测到多个 Claude 桌面配置目录，无法确定正在使用的安装。请先确认客户端数据目录。";
  // Failing resolution makes the status fall back to the start-up paths.
  auto resolve = [&](const ClientPaths&, Client) -> std::expected<ClientPaths, std::string> {
    return std::unexpected(several);
  };
  auto detect = [](const ClientPaths& used, Client client) {
    auto report = fake_detect(used, client);
    report.blocked = "detection's own reason";
    return report;
  };
  auto s = client_status_for(paths, Client::CLAUDE_DESKTOP, resolve, detect);
  // The resolver's message replaces the reason that detection set, while the warnings from
  // detection are kept and config_path still names the default Claude Desktop file.
  EXPECT_EQ(s.compatibility.blocked, several);
  EXPECT_EQ(s.compatibility.warnings, std::vector<std::string>{"claude-desktop"});
  EXPECT_EQ(s.config_path, (home.path() / ".config/Claude-3p/configLibrary" /
                            "8c4f2b1e-5d3a-4e7b-9f60-2a1d7c3e9b54.json")
                               .string());
}

}  // namespace
}  // namespace connector::storage
