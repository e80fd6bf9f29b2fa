// An operation's own client paths: the Claude Code folder named in VS Code's settings, and the
// Claude Desktop data folders.
#include "vscode_config/operation_paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "storage/operation_paths.h"
#include "support/test_support.h"

namespace connector::vscode_config {
namespace {

namespace fs = std::filesystem;
using records::Client;

// Tests resolve_operation_paths, which takes a ClientPaths and a Client and returns either the
// folders that operation should use or an error message. For Client::CLAUDE_VSCODE it reads the
// editor's user settings file and takes CLAUDE_CONFIG_DIR from claudeCode.environmentVariables,
// falling back to paths.claude_config_dir. For Client::CLAUDE_DESKTOP it looks for the data
// folders beside desktop_data_dir. Each test builds its ClientPaths under a fresh temporary
// directory through default_client_paths, so the real home folder is never touched. All cases in
// the first test share one settings file, which is rewritten or removed on each pass.
TEST(ResolveOperationPaths, TakesTheClaudeFolderFromVsCodeSettings) {
  test::TempDir dir;
  storage::ClientPaths paths = storage::default_client_paths(dir.path());
  // The member name is a shared prefix so each case only spells out the value. Non-object elements
  // and entries with other names are skipped, a trailing comma is accepted, and an empty value
  // means the default folder.
  const std::string key = "\"claudeCode.environmentVariables\": ";
  // A case is the settings text, where empty means no file, the expected folder, and the expected
  // error, where empty means success.
  struct Case {
    std::string settings;
    std::optional<fs::path> folder;  // nothing: the start-up folder
    std::string message;
  } cases[] = {
      {"", std::nullopt, ""},
      {"{\"other\": 1}", std::nullopt, ""},
      {"{" + key + "[]}", std::nullopt, ""},
      {"{" + key + "[{\"name\": \"CLAUDE_CONFIG_DIR\", \"value\": \"\"}]}", std::nullopt, ""},
      {"{" + key +
           "[3, {\"name\": \"OTHER\"}, {\"name\": \"CLAUDE_CONFIG_DIR\", \"value\": \"/x/c\"},]}",
       fs::path("/x/c"), ""},
      {"{" + key + "{}}", std::nullopt, "claudeCode.environmentVariables 必须是数组。"},
      {"{" + key +
           "[{\"name\": \"CLAUDE_CONFIG_DIR\", \"value\": \"/a\"}, {\"name\": "
           "\"CLAUDE_CONFIG_DIR\"}]}",
       std::nullopt, "VS Code 中有重复的 CLAUDE_CONFIG_DIR，请合并后再导入。"},
      {"{" + key + "[{\"name\": \"CLAUDE_CONFIG_DIR\"}]}", std::nullopt,
       "VS Code 的 CLAUDE_CONFIG_DIR 必须是字符串。"},
      {"{" + key + "[{\"name\": \"CLAUDE_CONFIG_DIR\", \"value\": null}]}", std::nullopt,
       "VS Code 的 CLAUDE_CONFIG_DIR 必须是字符串。"},
      {"{" + key + "[{\"name\": \"CLAUDE_CONFIG_DIR\", \"value\": \"~/.claude\"}]}", std::nullopt,
       "VS Code 的 CLAUDE_CONFIG_DIR 必须是绝对路径，不能使用 ~ 或相对路径。"},
      {"{" + key + "[{\"name\": \"CLAUDE_CONFIG_DIR\", \"value\": \" /a\"}]}", std::nullopt,
       "VS Code 的 CLAUDE_CONFIG_DIR 必须是绝对路径，不能使用 ~ 或相对路径。"},
      // The system would see these cut at the NUL.
      {"{" + key + "[{\"name\": \"CLAUDE_CONFIG_DIR\", \"value\": \"/x/notes.json\\u0000\"}]}",
       std::nullopt, "VS Code 的 CLAUDE_CONFIG_DIR 必须是绝对路径，不能使用 ~ 或相对路径。"},
      {"{" + key + "[{\"name\": \"CLAUDE_CONFIG_DIR\", \"value\": \"/x\\u0000/c\"}]}", std::nullopt,
       "VS Code 的 CLAUDE_CONFIG_DIR 必须是绝对路径，不能使用 ~ 或相对路径。"},
      {"[", std::nullopt, "VS Code 用户设置不是有效 JSONC，未修改配置。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    // Removing the file makes the first case check that an absent settings file resolves to the
    // default folder.
    if (c.settings.empty())
      fs::remove(paths.vscode_settings_file);
    else
      test::write_file(paths.vscode_settings_file, c.settings);
    auto resolved = resolve_operation_paths(paths, Client::CLAUDE_VSCODE);
    // A non-empty message marks a refusal, so no folder is compared.
    if (!c.message.empty()) {
      ASSERT_FALSE(resolved);
      EXPECT_EQ(resolved.error(), c.message);
      continue;
    }
    ASSERT_TRUE(resolved) << resolved.error();
    // The "/x/c" case resolves to /x/c; every other accepted case yields paths.claude_config_dir
    // unchanged.
    EXPECT_EQ(resolved->claude_config_dir, c.folder.value_or(paths.claude_config_dir));
    // The other clients never look at VS Code's settings.
    for (Client other : {Client::CLAUDE, Client::CODEX, Client::CODEX_DESKTOP}) {
      // The other clients are only reached for accepted texts, because refusals hit `continue`
      // first.
      auto same = resolve_operation_paths(paths, other);
      ASSERT_TRUE(same);
      EXPECT_EQ(same->claude_config_dir, paths.claude_config_dir);
    }
  }
  // Invalid JSONC is checked here instead, showing that Client::CLAUDE still resolves when the
  // settings file cannot be parsed.
  test::write_file(paths.vscode_settings_file, "[");
  EXPECT_TRUE(resolve_operation_paths(paths, Client::CLAUDE));
}

// The desktop client's default folders are "Claude" and "Claude-3p", side by side. If the default
// data folder is missing, sibling folders are searched, and exactly one candidate must be found.
TEST(ResolveOperationPaths, PicksTheSingleClaudeDesktopFolder) {
  test::TempDir dir;
  storage::ClientPaths paths = storage::default_client_paths(dir.path());
  // local is the folder that holds all the candidates, so every folder below is created in it.
  const fs::path local = paths.desktop_data_dir.parent_path();
  auto resolve = [&] { return resolve_operation_paths(paths, Client::CLAUDE_DESKTOP); };

  // Nothing there: the default folders.
  auto resolved = resolve();
  ASSERT_TRUE(resolved);
  // The defaults are returned even though neither folder exists yet.
  EXPECT_EQ(resolved->desktop_data_dir, local / "Claude");
  EXPECT_EQ(resolved->desktop_threep_dir, local / "Claude-3p");

  // "Claude Beta" is marked by its configLibrary and "Claude-3p Beta" by its config file. "claude
  // lower" and the unmarked "Claude Empty" are not counted, or the next resolve would be
  // ambiguous.
  fs::create_directories(local / "Claude Beta" / "configLibrary");
  fs::create_directories(local / "claude lower" / "configLibrary");
  test::write_file(local / "Claude-3p Beta" / "claude_desktop_config.json", "{}");
  fs::create_directories(local / "Claude Empty");
  resolved = resolve();
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->desktop_data_dir, local / "Claude Beta");
  // The third-party folder takes the picked data folder's suffix: "Claude Beta" pairs with
  // "Claude-3p Beta".
  EXPECT_EQ(resolved->desktop_threep_dir, local / "Claude-3p Beta");

  // A second marked candidate makes the choice ambiguous, so the resolve is refused.
  fs::create_directories(local / "Claude Nightly" / "configLibrary");
  resolved = resolve();
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error(),
            "检测到多个 Claude 桌面配置目录，无法确定正在使用的安装。请先确认客户端数据目录。");

  // An existing default folder ends the search.
  fs::create_directories(local / "Claude");
  // The default "Claude" folder now exists and wins, even though two candidates remain.
  resolved = resolve();
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->desktop_data_dir, local / "Claude");

  // A bare relative name with no parent folder is refused instead of searched.
  paths.desktop_data_dir = "Claude";
  resolved = resolve();
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error(), "Claude 数据目录无效。");
}

}  // namespace
}  // namespace connector::vscode_config
