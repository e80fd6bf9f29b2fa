// The page's tests read the same files (tests/fixtures/records): an output record written here must
// equal its file byte for byte, and an input record the page sends must read into the values it
// means, so neither side can drift from the bridge contract alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "json/reader.h"
#include "records/reader.h"
#include "records/writer.h"

namespace connector::records {
namespace {

// Opens the file in binary mode so line endings are compared byte for byte. A missing file records
// a failure but still returns empty text, so the caller's comparison also fails instead of
// crashing.
std::string fixture(const char* name) {
  const auto path =
      std::filesystem::path(CONNECTOR_SOURCE_DIR) / "tests" / "fixtures" / "records" / name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "missing fixture " << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Builds the report positionally, in the order installed, version, warnings, blocked.
CompatibilityReport compatibility(bool installed, std::optional<std::string> version,
                                  std::vector<std::string> warnings,
                                  std::optional<std::string> blocked) {
  return {installed, std::move(version), std::move(warnings), std::move(blocked)};
}

TEST(RecordFixtures, OutputRecordsAreWrittenExactlyAsThePageReadsThem) {
  AppStatus status;
  // Clients appear in ALL_CLIENTS order. Each entry is positional: client, hasBackup, pending,
  // configExists, configPath, compatibility. The compatibility values cover: installed with a
  // version, not installed, installed but blocked with a warning, and installed with both a
  // version and a warning.
  status.clients = {
      {Client::CLAUDE, true, true, true, "/home/u/.claude/settings.json",
       compatibility(true, "2.1.3", {}, std::nullopt)},
      {Client::CODEX, false, false, false, "/home/u/.codex/config.toml",
       compatibility(false, std::nullopt, {}, std::nullopt)},
      {Client::CLAUDE_DESKTOP, false, false, false,
       "/home/u/.config/Claude-3p/claude_desktop_config.json",
       compatibility(true, std::nullopt, {"Claude 桌面版的推理设置由组织管理。"},
                     "组织策略已锁定 Claude 桌面版的推理设置，无法导入。")},
      {Client::CLAUDE_VSCODE, false, false, true, "/home/u/.config/Code/User/settings.json",
       compatibility(false, std::nullopt, {}, std::nullopt)},
      {Client::CODEX_DESKTOP, true, false, true, "/home/u/.codex/config.toml",
       compatibility(true, "0.98.0", {"Codex 桌面版需要重启后读取新配置。"}, std::nullopt)},
  };

  DiscoveryResult discovery;
  discovery.discovery_id = "1765700000000000000-1";
  discovery.client = Client::CLAUDE;
  discovery.base_url = "https://relay.test";
  // Each model is an id paired with a display name; a name may simply repeat the id.
  discovery.models = {{"claude-sonnet-4-5", "Claude Sonnet 4.5"},
                      {"claude-opus-4-1", "claude-opus-4-1"},
                      {"gpt-5", "GPT-5"},
                      {"text-embedding-3-small", "Embedding small"}};
  // Received in another order: written sorted by model id.
  discovery.capabilities.models["claude-sonnet-4-5"] = {{State::SUPPORTED, ""},
                                                        {State::SUPPORTED, ""}};
  // Unsupported messages carry a reason, while an unknown tool search state keeps an empty one.
  discovery.capabilities.models["claude-opus-4-1"] = {
      {State::UNSUPPORTED, "线路不支持 Messages 接口"}, {State::UNKNOWN, ""}};

  PreviewReport preview;
  preview.tool_search_enabled = true;
  preview.tool_search_state = State::SUPPORTED;
  preview.summary = "将写入 1 个模型，默认 claude-sonnet-4-5。";
  preview.warnings = {"已继承环境变量 ANTHROPIC_BASE_URL，会覆盖本次配置。"};
  preview.details = {"ANTHROPIC_BASE_URL = https://relay.test",
                     "ANTHROPIC_MODEL = claude-sonnet-4-5"};

  ImportResult imported;
  imported.client = Client::CLAUDE;
  imported.model = "claude-sonnet-4-5";
  imported.selected_models = {"claude-sonnet-4-5", "gpt-5"};
  imported.base_url = "https://relay.test";
  imported.changed = true;
  imported.config_path = "/home/u/.claude/settings.json";
  imported.next_steps = {"关闭正在运行的 Claude Code。", "重新打开终端并运行 claude。"};
  imported.warnings = {"工具按需加载未开启。"};

  // Points 0 and 2 keep their defaults apart from the client, so they exercise the null createdAt,
  // reviewId and error cases. Point 2 also carries an error text.
  std::vector<RestorePoint> points(4);
  points[0].client = Client::CLAUDE_DESKTOP;
  // Positional fields: client, available, pending, createdAt, files, reviewId, error. Each file
  // entry is label, path, existedBefore, modifiedSinceImport.
  points[1] = {Client::CLAUDE,
               true,
               false,
               1765700000,
               {{"Claude Code 设置", "/home/u/.claude/settings.json", true, true}},
               "review-claude-1",
               std::nullopt};
  points[2].client = Client::CLAUDE_VSCODE;
  points[2].error = "备份文件损坏，未修改任何配置。";
  points[3] = {Client::CODEX,
               true,
               true,
               1765600000,
               {{"Codex 配置", "/home/u/.codex/config.toml", true, false},
                {"Codex 模型目录", "/home/u/.codex/fernlark-models.json", false, false}},
               "review-codex-1",
               std::nullopt};

  // Positional fields: client, restoredFiles, safetyBackupPath, wasPending.
  const RestoreResult restored{Client::CLAUDE, 1,
                               "/home/u/.fernlark-connect/claude/restore-safety.json", false};

  // Whole-string equality means key order, the absence of whitespace and the escaping of non-ASCII
  // text must all match the fixture exactly.
  EXPECT_EQ(to_json(status), fixture("app-status.json"));
  EXPECT_EQ(to_json(discovery), fixture("discovery-result.json"));
  EXPECT_EQ(to_json(preview), fixture("preview-report.json"));
  EXPECT_EQ(to_json(imported), fixture("import-result.json"));
  EXPECT_EQ(to_json(points), fixture("restore-points.json"));
  EXPECT_EQ(to_json(restored), fixture("restore-result.json"));
}

// This is the reverse direction: the texts the page sends must parse and read into the exact
// values the page intends.
TEST(RecordFixtures, InputRecordsThePageSendsReadIntoTheirValues) {
  const auto discovery_json = json::parse(fixture("discovery-input.json"));
  ASSERT_TRUE(discovery_json);
  const auto discovery = read_discovery_input(*discovery_json);
  ASSERT_TRUE(discovery) << discovery.error();
  EXPECT_EQ(discovery->client, Client::CLAUDE);
  EXPECT_EQ(discovery->api_key, "sk-test-123");
  EXPECT_EQ(discovery->base_url, "https://relay.test");

  const auto selection_json = json::parse(fixture("selection-input.json"));
  ASSERT_TRUE(selection_json);
  const auto selection = read_selection_input(*selection_json);
  ASSERT_TRUE(selection) << selection.error();
  EXPECT_EQ(selection->discovery_id, "1765700000000000000-1");
  EXPECT_EQ(selection->selected_models, (std::vector<std::string>{"claude-sonnet-4-5", "gpt-5"}));
  EXPECT_EQ(selection->default_model, "claude-sonnet-4-5");
  EXPECT_EQ(selection->tool_search, ToolSearchMode::ENABLED);
  // The map is keyed by Claude role name and holds the model id chosen for each role.
  EXPECT_EQ(
      selection->options.claude_models,
      (std::map<std::string, std::string>{{"haiku", "gpt-5"}, {"sonnet", "claude-sonnet-4-5"}}));
  EXPECT_EQ(selection->options.artifact_mode, ArtifactMode::DISABLED);
  EXPECT_EQ(selection->options.web_search, WebSearchMode::PRESERVE);
}

}  // namespace
}  // namespace connector::records
