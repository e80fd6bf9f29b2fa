// Claude Desktop's four files: the gateway profile, the profile list and both config files.
#include "claude_desktop/desktop_plan.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace connector::claude_desktop {
namespace {

namespace fs = std::filesystem;
using storage::ConfigFileKind;

// The profile ID the planner is expected to use for its own entry, both in the meta file's entries
// and in appliedId.
const std::string ID = "8c4f2b1e-5d3a-4e7b-9f60-2a1d7c3e9b54";
// The refusal returned when any selected model is not a desktop-routable ID.
const std::string MODEL_MESSAGE =
    "Claude 桌面版需要 claude-sonnet-*、claude-opus-*、claude-haiku-* 或 claude-fable-* 模型 "
    "ID。请只勾选兼容模型；其他别名需要中转站提供 Claude 路由。";

// A temporary home with the default client paths under it, and a CLAUDE_DESKTOP selection of three
// models with a fixed relay URL and key.
struct Home {
  test::TempDir dir;
  storage::ClientPaths paths = storage::default_client_paths(dir.path());
  models::ValidatedSelection selection;

  Home() {
    selection.client = records::Client::CLAUDE_DESKTOP;
    selection.api_key = "sk-relay";
    selection.base_url = "https://relay.example/api";
    // The selected order differs from the default so the plan can show the default being moved to
    // the front of inferenceModels.
    selection.selected_models = {"claude-opus-4-5", "claude-haiku-4-5", "claude-sonnet-4-5"};
    selection.default_model = "claude-sonnet-4-5";
  }
  fs::path file(ConfigFileKind kind) const { return storage::path_of_kind(paths, kind); }
  void write(ConfigFileKind kind, std::string_view text) const {
    // Parent folders are created first, because a fresh temporary folder has none of the nested
    // desktop folders.
    fs::create_directories(file(kind).parent_path());
    test::write_file(file(kind), text);
  }
  // Wraps plan_desktop_config and reports an error as a test failure. On error it returns an empty
  // list, so callers check the size before indexing.
  std::vector<storage::PlannedWrite> plan(bool tool_search = true) const {
    auto writes = plan_desktop_config(paths, selection, tool_search);
    EXPECT_TRUE(writes.has_value()) << writes.error();
    return writes.value_or(std::vector<storage::PlannedWrite>{});
  }
};

TEST(IsDesktopModelId, AcceptsTheFourFamiliesOnly) {
  struct Case {
    const char* id;
    bool accepted;
  };
  // Accepted IDs are the four family prefixes in any letter case, optionally after one vendor
  // prefix in any case, followed by at least one more character. A doubled vendor prefix, a bare
  // family prefix, any of the bracketed IDs shown, the older number-first order and unrelated IDs
  // are all refused.
  const Case cases[] = {
      {"claude-sonnet-4-5", true},
      {"Claude-OPUS-4", true},
      {"anthropic/claude-haiku-4-5", true},
      {"ANTHROPIC/claude-fable-1", true},
      {"anthropic/anthropic/claude-haiku-4-5", false},
      {"claude-sonnet-", false},
      {"claude-opus-4[1m]", false},
      {"claude-opus-[", false},
      {"claude-3-7-sonnet", false},
      {"gpt-5", false},
      {"[claude-sonnet-4", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_desktop_model_id(c.id), c.accepted) << c.id;
}

TEST(PlanDesktopConfig, NewFilesInTheirOrder) {
  Home home;
  // tool_search false shows up as toolSearchEnabled false in the new profile.
  const auto writes = home.plan(false);
  // With no files on disk the plan still holds four writes in a fixed order: the profile, the meta
  // file, the 3p config and the desktop config.
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_EQ(writes[0].kind, ConfigFileKind::CLAUDE_DESKTOP_PROFILE);
  // A new profile uses two-space indent with keys in this order and model discovery off.
  // inferenceModels starts with the default, then the other selections in their selected order.
  EXPECT_EQ(writes[0].new_text,
            "{\n"
            "  \"inferenceProvider\": \"gateway\",\n"
            "  \"inferenceGatewayBaseUrl\": \"https://relay.example/api\",\n"
            "  \"inferenceGatewayApiKey\": \"sk-relay\",\n"
            "  \"inferenceGatewayAuthScheme\": \"bearer\",\n"
            "  \"inferenceCredentialKind\": \"static\",\n"
            "  \"modelDiscoveryEnabled\": false,\n"
            "  \"toolSearchEnabled\": false,\n"
            "  \"inferenceModels\": [\n"
            "    \"claude-sonnet-4-5\",\n"
            "    \"claude-opus-4-5\",\n"
            "    \"claude-haiku-4-5\"\n"
            "  ]\n"
            "}");
  EXPECT_EQ(writes[1].kind, ConfigFileKind::CLAUDE_DESKTOP_META);
  EXPECT_EQ(writes[1].new_text, "{\n  \"entries\": [\n    {\n      \"id\": \"" + ID +
                                    "\",\n      \"name\": \"岚鸮 · 一键接入\"\n    }\n  ],\n"
                                    "  \"appliedId\": \"" +
                                    ID + "\"\n}");
  EXPECT_EQ(writes[2].kind, ConfigFileKind::CLAUDE_THREEP_CONFIG);
  EXPECT_EQ(writes[3].kind, ConfigFileKind::CLAUDE_DESKTOP_CONFIG);
  // A null expected_text marks a write for a file that did not exist at planning time.
  for (const storage::PlannedWrite& write : writes) EXPECT_EQ(write.expected_text, std::nullopt);
  EXPECT_EQ(writes[2].new_text, "{\n  \"deploymentMode\": \"3p\"\n}");
  // Both config files get the same minimal body, which sets deploymentMode to 3p.
  EXPECT_EQ(writes[3].new_text, writes[2].new_text);
}

TEST(PlanDesktopConfig, OneUnroutableIdRefusesTheWholePlan) {
  Home home;
  // A single non-routable ID among three valid ones refuses the whole plan with one message rather
  // than dropping that model.
  home.selection.selected_models.push_back("gpt-5");
  auto writes = plan_desktop_config(home.paths, home.selection, true);
  ASSERT_FALSE(writes.has_value());
  EXPECT_EQ(writes.error(), MODEL_MESSAGE);
}

TEST(PlanDesktopConfig, MetaFile) {
  // The meta body expected when the existing file holds nothing but white space or byte-order
  // marks.
  const std::string fresh = "{\n  \"entries\": [\n    {\n      \"id\": \"" + ID +
                            "\",\n      \"name\": \"岚鸮 · 一键接入\"\n    }\n  ],\n"
                            "  \"appliedId\": \"" +
                            ID + "\"\n}";
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  // The last case shows how an existing meta file is rewritten. Key order, other entries and
  // unknown fields are kept. The mark and CRLF are dropped and two-space indent is used. The
  // tool's entry gets its name back, keeping its extra field, and appliedId is pointed at ID.
  const Case cases[] = {
      {"empty", "", fresh},
      {"white space", " \r\n\t", fresh},
      {"byte-order marks only", "\xEF\xBB\xBF\xEF\xBB\xBF", fresh},
      {"a renamed entry of the tool, another profile applied, a mark and CRLF",
       "\xEF\xBB\xBF{\r\n\t\"appliedId\": \"other\",\r\n\t\"entries\": [{\"id\": \"other\"}, "
       "{\"id\": \"" +
           ID + "\", \"name\": \"mine\", \"extra\": 1}],\r\n\t\"x\": null\r\n}\r\n",
       "{\n  \"appliedId\": \"" + ID +
           "\",\n  \"entries\": [\n    {\n      \"id\": \"other\"\n    },\n    {\n      \"id\": "
           "\"" +
           ID +
           "\",\n      \"name\": \"岚鸮 · 一键接入\",\n      \"extra\": 1\n    }\n  ],\n"
           "  \"x\": null\n}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Home home;
    home.write(ConfigFileKind::CLAUDE_DESKTOP_META, c.text);
    const auto writes = home.plan();
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[1].new_text, c.expected);
    // expected_text is the raw text as read, marks and all, not the normalized form.
    EXPECT_EQ(writes[1].expected_text, c.text);
  }
}

TEST(PlanDesktopConfig, MetaFileRefusals) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Trailing commas and comments make the file invalid JSON. A non-object root, an entries value
  // that is not an array, an entry without a string id, and a repeated id each have their own
  // refusal.
  const Case cases[] = {
      {"{\"entries\": [],}", "Claude 桌面配置不是有效 JSON，未修改配置。"},
      {"// c\n{}", "Claude 桌面配置不是有效 JSON，未修改配置。"},
      {"[]", "Claude 桌面配置格式不正确，未修改配置。"},
      {"{\"entries\": {}}", "Claude 桌面配置目录的 entries 格式无效，未修改配置。"},
      {"{\"entries\": [{\"id\": 1}]}", "Claude 桌面配置目录包含无法识别的条目，未修改配置。"},
      {"{\"entries\": [\"x\"]}", "Claude 桌面配置目录包含无法识别的条目，未修改配置。"},
      {"{\"entries\": [{\"id\": \"a\"}, {\"id\": \"a\"}]}",
       "Claude 桌面配置目录包含重复的 profile ID，请合并后再导入。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Home home;
    home.write(ConfigFileKind::CLAUDE_DESKTOP_META, c.text);
    auto writes = plan_desktop_config(home.paths, home.selection, true);
    ASSERT_FALSE(writes.has_value());
    EXPECT_EQ(writes.error(), c.message);
  }
}

TEST(PlanDesktopConfig, ExistingFilesArePatchedAndASecondPlanChangesNothing) {
  Home home;
  home.write(ConfigFileKind::CLAUDE_DESKTOP_PROFILE,
             "{\n    \"toolSearchEnabled\": true,\n    \"addedByClaude\": [1]\n}\n");
  home.write(ConfigFileKind::CLAUDE_THREEP_CONFIG,
             "{\n\t\"enterpriseConfig\": {\n\t\t\"inferenceProvider\": \"x\",\n\t\t\"keep\": 1,\n"
             "\t\t\"inferenceGatewayBaseUrl\": \"x\",\n\t\t\"inferenceGatewayApiKey\": \"x\",\n"
             "\t\t\"inferenceGatewayAuthScheme\": \"x\"\n\t},\n\t\"deploymentMode\": \"1p\"\n}");
  home.write(ConfigFileKind::CLAUDE_DESKTOP_CONFIG, "{\"enterpriseConfig\": 1}");
  // An enterpriseConfig in the desktop config that is not an object refuses the whole plan, and
  // the message names that file's path.
  auto refused = plan_desktop_config(home.paths, home.selection, true);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), home.file(ConfigFileKind::CLAUDE_DESKTOP_CONFIG).string() +
                                 " 里的 enterpriseConfig 不是对象，为避免覆盖你的配置，没有写入");

  home.write(ConfigFileKind::CLAUDE_DESKTOP_CONFIG, "{\"mcpServers\": {}}");
  const auto writes = home.plan();
  ASSERT_EQ(writes.size(), 4u);
  // Patching keeps the profile's four-space indent, its unrelated keys and toolSearchEnabled where
  // they were, and appends the gateway keys after them. The trailing newline stays.
  EXPECT_EQ(writes[0].new_text,
            "{\n    \"toolSearchEnabled\": true,\n    \"addedByClaude\": [\n        1\n    ],\n"
            "    \"inferenceProvider\": \"gateway\",\n"
            "    \"inferenceGatewayBaseUrl\": \"https://relay.example/api\",\n"
            "    \"inferenceGatewayApiKey\": \"sk-relay\",\n"
            "    \"inferenceGatewayAuthScheme\": \"bearer\",\n"
            "    \"inferenceCredentialKind\": \"static\",\n"
            "    \"modelDiscoveryEnabled\": false,\n"
            "    \"inferenceModels\": [\n        \"claude-sonnet-4-5\",\n"
            "        \"claude-opus-4-5\",\n        \"claude-haiku-4-5\"\n    ]\n}\n");
  // In the 3p config the gateway keys inside enterpriseConfig are removed while other keys such as
  // keep stay, deploymentMode changes from 1p to 3p, and tab indent is kept.
  EXPECT_EQ(writes[2].new_text,
            "{\n\t\"enterpriseConfig\": {\n\t\t\"keep\": 1\n\t},\n\t\"deploymentMode\": \"3p\"\n}");
  // The one-line desktop config keeps mcpServers, gains deploymentMode at the end and is
  // re-indented with two spaces.
  EXPECT_EQ(writes[3].new_text, "{\n  \"mcpServers\": {},\n  \"deploymentMode\": \"3p\"\n}");

  // After every planned text is written, a second plan must leave each file's text as it is, so a
  // repeated import changes nothing.
  for (const storage::PlannedWrite& write : writes) home.write(write.kind, write.new_text);
  for (const storage::PlannedWrite& again : home.plan())
    EXPECT_EQ(again.expected_text, again.new_text);
}

}  // namespace
}  // namespace connector::claude_desktop
