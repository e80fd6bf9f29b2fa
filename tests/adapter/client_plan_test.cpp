// The plan of file changes of each edition, against files in a temporary home.
#include "adapter/client_plan.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "adapter/import_selection.h"
#include "capabilities/assessment.h"
#include "json/reader.h"
#include "models/model_catalog.h"
#include "support/fake_system.h"
#include "support/test_support.h"

namespace connector::adapter {
namespace {

namespace fs = std::filesystem;
using records::Client;
using storage::ConfigFileKind;

// A temporary home folder with the default client paths under it, and a selection for one client
// with a relay key, a base URL and gpt-5 as the only and default model. Tests change the selection
// before planning. paths is declared after dir, so it is built once dir exists.
struct Home {
  test::TempDir dir;
  storage::ClientPaths paths = storage::default_client_paths(dir.path());
  models::ValidatedSelection selection;

  explicit Home(Client client) {
    selection.client = client;
    selection.api_key = "sk-relay";
    selection.base_url = "https://relay.example";
    selection.selected_models = {"gpt-5"};
    selection.default_model = "gpt-5";
  }
  // Maps a file kind to its path under this home, so tests seed and read the same files the
  // planner uses.
  fs::path file(ConfigFileKind kind) const { return storage::path_of_kind(paths, kind); }
  // The parent folders are created first because the default paths nest under folders a fresh
  // temporary home lacks.
  void write(ConfigFileKind kind, std::string_view text) const {
    fs::create_directories(file(kind).parent_path());
    test::write_file(file(kind), text);
  }
  // A failed plan is recorded as a test failure with its message and yields an empty list, so the
  // caller's size assertion fails too.
  std::vector<PlannedWrite> plan(bool tool_search = false) const {
    auto writes = plan_client_writes(paths, selection, tool_search);
    EXPECT_TRUE(writes.has_value()) << writes.error();
    return writes.value_or(std::vector<PlannedWrite>{});
  }
  // Expects planning to fail and returns its message; if planning succeeds, the expectation fails
  // and an empty string comes back.
  std::string refusal() const {
    auto writes = plan_client_writes(paths, selection, false);
    EXPECT_FALSE(writes.has_value());
    return writes ? std::string() : writes.error();
  }
};

// Keys in the object's stored order, so tests can check where kept and added keys land.
std::vector<std::string> keys_of(const json::Value& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.as_object()) keys.push_back(key);
  return keys;
}

TEST(PlanClaudeSettings, MissingFileStartsFromAnEmptyObject) {
  Home home(Client::CLAUDE);
  home.selection.selected_models = {"claude-haiku-4-5", "gpt-5"};
  // With tool search on and no file, the plan holds one CLAUDE_SETTINGS write with no expected
  // text. The env entries come in name order: the haiku-named model goes to the HAIKU variable,
  // the default gpt-5 to the other model variables, and ENABLE_TOOL_SEARCH is "true".
  const auto writes = home.plan(true);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].kind, ConfigFileKind::CLAUDE_SETTINGS);
  EXPECT_EQ(writes[0].expected_text, std::nullopt);
  EXPECT_EQ(writes[0].new_text, R"({
  "model": "gpt-5",
  "modelPicker": {
    "replaceBuiltInOptions": true,
    "options": [
      {
        "model": "claude-haiku-4-5",
        "label": "claude-haiku-4-5",
        "description": "通过所选中转站调用"
      },
      {
        "model": "gpt-5",
        "label": "gpt-5",
        "description": "通过所选中转站调用"
      }
    ]
  },
  "availableModels": [
    "claude-haiku-4-5",
    "gpt-5"
  ],
  "env": {
    "ANTHROPIC_API_KEY": "",
    "ANTHROPIC_AUTH_TOKEN": "sk-relay",
    "ANTHROPIC_BASE_URL": "https://relay.example",
    "ANTHROPIC_CUSTOM_HEADERS": "",
    "ANTHROPIC_DEFAULT_FABLE_MODEL": "gpt-5",
    "ANTHROPIC_DEFAULT_HAIKU_MODEL": "claude-haiku-4-5",
    "ANTHROPIC_DEFAULT_OPUS_MODEL": "gpt-5",
    "ANTHROPIC_DEFAULT_SONNET_MODEL": "gpt-5",
    "ANTHROPIC_MODEL": "",
    "ANTHROPIC_SMALL_FAST_MODEL": "",
    "CLAUDE_CODE_AUTO_MODE_SERVER": "0",
    "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC": "1",
    "CLAUDE_CODE_OAUTH_REFRESH_TOKEN": "",
    "CLAUDE_CODE_OAUTH_SCOPES": "",
    "CLAUDE_CODE_OAUTH_TOKEN": "",
    "CLAUDE_CODE_SUBAGENT_MODEL": "",
    "CLAUDE_CODE_SUBAGENT_MODEL_FORCE": "",
    "CLAUDE_CODE_USE_ANTHROPIC_AWS": "",
    "CLAUDE_CODE_USE_ANTHROPIC_GOOGLE_CLOUD": "",
    "CLAUDE_CODE_USE_BEDROCK": "",
    "CLAUDE_CODE_USE_FOUNDRY": "",
    "CLAUDE_CODE_USE_GATEWAY": "",
    "CLAUDE_CODE_USE_MANTLE": "",
    "CLAUDE_CODE_USE_VERTEX": "",
    "ENABLE_TOOL_SEARCH": "true"
  }
})");
}

TEST(PlanClaudeSettings, ReplacedKeysGoAndSetKeysKeepTheirPlace) {
  Home home(Client::CLAUDE);
  home.selection.selected_models = {"m1", "m2", "m3"};
  home.selection.default_model = "m2";
  // The seed mixes keys the plan drops (apiKeyHelper, fallbackModel, and the env names
  // CLOUD_ML_REGION and AWS_PROFILE) with keys it keeps (theme, KEEP, MAX_THINKING_TOKENS) or
  // overwrites (model, ANTHROPIC_BASE_URL).
  home.write(ConfigFileKind::CLAUDE_SETTINGS,
             R"({"apiKeyHelper": "x", "model": "old", "theme": "dark", "fallbackModel": "y",
                 "env": {"CLOUD_ML_REGION": "eu", "KEEP": "1", "ANTHROPIC_BASE_URL": "old",
                         "AWS_PROFILE": "p", "MAX_THINKING_TOKENS": "8"}})");
  const auto writes = home.plan();
  ASSERT_EQ(writes.size(), 1u);
  auto root = json::parse(writes[0].new_text);
  ASSERT_TRUE(root.has_value());
  // model and env stay in their old places and theme between them, while the two new keys follow
  // at the end.
  EXPECT_EQ(keys_of(*root),
            (std::vector<std::string>{"model", "theme", "env", "modelPicker", "availableModels"}));
  EXPECT_EQ(*root->get("model"), json::Value("m2"));
  EXPECT_EQ(*root->get("availableModels"), json::Value(json::Array{"m1", "m2", "m3"}));
  const json::Array& options = root->get("modelPicker")->get("options")->as_array();
  ASSERT_EQ(options.size(), 3u);
  EXPECT_EQ(options[2], model_picker_option("m3"));
  const std::vector<std::string> env = keys_of(*root->get("env"));
  // 27 is the 25 names the plan sets, ANTHROPIC_BASE_URL among them, plus the kept KEEP and
  // MAX_THINKING_TOKENS. ENABLE_TOOL_SEARCH is written even with tool search off and stays last.
  ASSERT_EQ(env.size(), 27u);
  // Kept names come first in their old relative order, and ANTHROPIC_BASE_URL keeps its old slot,
  // before the appended names begin.
  EXPECT_EQ(std::vector<std::string>(env.begin(), env.begin() + 5),
            (std::vector<std::string>{"KEEP", "ANTHROPIC_BASE_URL", "MAX_THINKING_TOKENS",
                                      "ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN"}));
  EXPECT_EQ(*root->get("env")->get("ANTHROPIC_BASE_URL"), json::Value("https://relay.example"));
  EXPECT_EQ(env.back(), "ENABLE_TOOL_SEARCH");
}

TEST(PlanClaudeSettings, VsCodeEditionAddsTheUserSettingsWrite) {
  Home home(Client::CLAUDE_VSCODE);
  // The seed holds a line comment, which the edit must leave in place.
  home.write(ConfigFileKind::CLAUDE_VSCODE, "{\n  // mine\n  \"editor.tabSize\": 2\n}\n");
  const auto writes = home.plan();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].kind, ConfigFileKind::CLAUDE_SETTINGS);
  EXPECT_EQ(writes[1].kind, ConfigFileKind::CLAUDE_VSCODE);
  // The second write carries the file's old text as its expected text. The new text adds a comma
  // after the old last entry and then appends the two settings.
  EXPECT_EQ(writes[1].expected_text, "{\n  // mine\n  \"editor.tabSize\": 2\n}\n");
  EXPECT_TRUE(
      writes[1].new_text.starts_with("{\n  // mine\n  \"editor.tabSize\": 2,\n"
                                     "  \"claudeCode.environmentVariables\": [\n"));
  EXPECT_TRUE(writes[1].new_text.ends_with("  ],\n  \"claudeCode.disableLoginPrompt\": true\n}\n"));
}

// The catalogue discovery generates: gpt-5.5 offers low to xhigh, o3 no level at all.
const std::string CATALOG = [] {
  json::Object gpt, o3;
  gpt.set("id", "gpt-5.5");
  o3.set("id", "o3");
  o3.set("context_window", 200000);
  json::Object reply;
  reply.set("data", json::Array{gpt, o3});
  return *models::build_model_catalog(reply, {"gpt-5.5", "o3"});
}();

TEST(PlanCodex, ProviderTableReplacesReservedTablesAndRootRouting) {
  Home home(Client::CODEX);
  home.selection.selected_models = {"gpt-5.5"};
  home.selection.default_model = "gpt-5.5";
  home.selection.model_catalog = CATALOG;
  // The seed holds root routing keys (wire_api, base_url), a reserved provider table, a user table
  // that must stay, and a comment after model that must survive the new model value.
  home.write(ConfigFileKind::CODEX_CONFIG,
             "# mine\nmodel = \"o3\" # pinned\nwire_api = \"chat\"\nbase_url = \"x\"\n"
             "model_reasoning_effort = \"high\"\n\n[model_providers.openai]\nname = \"o\"\n\n"
             "[model_providers.mine]\nname = \"m\"\n");
  const auto writes = home.plan();
  // The catalogue file, which does not exist yet, is written first; the config follows, and its
  // model_catalog_json names that file's path.
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].kind, ConfigFileKind::CODEX_CATALOG);
  EXPECT_EQ(writes[0].expected_text, std::nullopt);
  EXPECT_EQ(writes[1].kind, ConfigFileKind::CODEX_CONFIG);
  const std::string catalog_path = home.file(ConfigFileKind::CODEX_CATALOG).string();
  // The old effort level stays because gpt-5.5 offers it. New root keys follow the kept ones, and
  // the provider table is appended after the user's table.
  EXPECT_EQ(writes[1].new_text,
            "# mine\nmodel = \"gpt-5.5\" # pinned\nmodel_reasoning_effort = \"high\"\n"
            "model_provider = \"fernlark-connect\"\nweb_search = \"disabled\"\n"
            "model_catalog_json = \"" +
                catalog_path +
                "\"\n\n"
                "[model_providers.mine]\nname = \"m\"\n\n"
                "[model_providers.fernlark-connect]\nname = \"岚鸮 · 一键接入\"\n"
                "base_url = \"https://relay.example/v1\"\nwire_api = \"responses\"\n"
                "experimental_bearer_token = \"sk-relay\"\nrequires_openai_auth = false\n"
                "supports_websockets = false\n");
}

TEST(PlanCodex, ReasoningEffortKeptOnlyWhenTheDefaultModelOffersIt) {
  struct Case {
    const char* name;
    std::string default_model;
    std::string settings;
    std::string kept;  // the effort lines that remain
  };
  // Each case seeds only effort lines; kept holds the lines that must remain ahead of the model
  // line the plan writes next. The "max"/"high" case shows each key is judged separately.
  const Case cases[] = {
      {"an offered text", "gpt-5.5", "model_reasoning_effort = \"xhigh\"\n",
       "model_reasoning_effort = \"xhigh\"\n"},
      {"a text not offered", "gpt-5.5", "model_reasoning_effort = \"minimal\"\n", ""},
      {"the offered text in other letters", "gpt-5.5", "model_reasoning_effort = \"High\"\n", ""},
      {"an integer", "gpt-5.5", "plan_mode_reasoning_effort = 3\n", ""},
      {"a float", "gpt-5.5", "model_reasoning_effort = 3.0\n", ""},
      {"a boolean", "gpt-5.5", "model_reasoning_effort = true\n", ""},
      {"each key on its own", "gpt-5.5",
       "model_reasoning_effort = \"max\"\nplan_mode_reasoning_effort = \"high\"\n",
       "plan_mode_reasoning_effort = \"high\"\n"},
      {"a model without levels", "o3",
       "model_reasoning_effort = \"low\"\nplan_mode_reasoning_effort = \"low\"\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // CODEX_DESKTOP plans like CODEX here, with the catalogue first and the config second.
    Home home(Client::CODEX_DESKTOP);
    home.selection.selected_models = {"gpt-5.5", "o3"};
    home.selection.default_model = c.default_model;
    home.selection.model_catalog = CATALOG;
    home.write(ConfigFileKind::CODEX_CONFIG, c.settings);
    const auto writes = home.plan();
    ASSERT_EQ(writes.size(), 2u);
    // When every effort line is dropped, nothing is left behind, so the text starts straight with
    // the model line.
    EXPECT_TRUE(writes[1].new_text.starts_with(c.kept + "model = \"" + c.default_model +
                                               "\"\nmodel_provider = "))
        << writes[1].new_text;
  }
}

TEST(EffortIsSupported, ComparesKindAndValue) {
  // The levels are an object without effort, a bare number, an object with integer effort 3 and
  // one with effort "low".
  const json::Array levels = {json::Object{}, json::Value(7), *json::parse(R"({"effort": 3})"),
                              *json::parse(R"({"effort": "low"})")};
  EXPECT_TRUE(effort_is_supported(json::Value("low"), levels));
  EXPECT_TRUE(effort_is_supported(json::Value(3), levels));
  // 3.0 is a float and "3" a string, so neither matches the integer 3: the kind must match as well
  // as the value.
  EXPECT_FALSE(effort_is_supported(json::Value(3.0), levels));
  EXPECT_FALSE(effort_is_supported(json::Value("3"), levels));
  // No effort at all never matches.
  EXPECT_FALSE(effort_is_supported(std::nullopt, levels));
  // A level without "effort" counts as null.
  EXPECT_TRUE(effort_is_supported(json::Value(nullptr), levels));
}

TEST(PlanCodex, ProfileSetAfterTheAssessmentIsRefusedByThePlan) {
  Home home(Client::CODEX);
  home.selection.model_catalog = CATALOG;
  // A profile of blank text does not block the assessment.
  home.write(ConfigFileKind::CODEX_CONFIG, "profile = \"  \"\n");
  auto report = capabilities::assess_resolved_selection({home.paths, {}, {}}, home.selection);
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_EQ(report->blocked, std::nullopt);

  // The file changes after the assessment, so only the plan reads the named profile and refuses.
  home.write(ConfigFileKind::CODEX_CONFIG, "profile = \"work\"\n");
  EXPECT_EQ(home.refusal(),
            "Codex 当前启用了自定义 profile，请先切回默认配置后再导入，避免配置被覆盖。");
}

TEST(PlanCodex, FileFaultsMetOnlyByThePlan) {
  Home home(Client::CODEX);
  // A catalogue text that is not JSON refuses the whole plan.
  home.selection.model_catalog = "{";
  EXPECT_EQ(home.refusal(), "模型目录不是有效 JSON，配置尚未写入。");

  // Without a catalogue there is no catalogue write, and the old model_catalog_json line is
  // removed from the config.
  home.selection.model_catalog = std::nullopt;
  home.write(ConfigFileKind::CODEX_CONFIG, "model_catalog_json = \"/old.json\"\nmodel = \"o3\"\n");
  const auto writes = home.plan();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].kind, ConfigFileKind::CODEX_CONFIG);
  EXPECT_EQ(writes[0].new_text.find("model_catalog_json"), std::string::npos);

  // A web_search value outside the accepted ones is refused rather than overwritten.
  home.write(ConfigFileKind::CODEX_CONFIG, "web_search = \"on\"\n");
  EXPECT_EQ(home.refusal(), "原 web_search 配置无效，请选择关闭、缓存或实时搜索后重新导入。");
}

// The lines the import adds take the line end of the file's first line; a second import must find
// them as the first wrote them, whichever end the user's lines have.
TEST(ImportCodex, ASecondIdenticalImportOfMixedLineEndsChangesNothing) {
  // seed is the config before the import; kept lists pieces of the user's text that must appear
  // unchanged, line ends included, in the written file.
  struct Case {
    const char* name;
    std::string seed;
    std::vector<std::string> kept;  // the user's lines, with their own line ends
  };
  // review_model and base_url are removed by the import, so the first line break changes.
  const Case cases[] = {
      {"first line removed, carriage return", "review_model = \"r\"\r\nkeep = 1\n", {"keep = 1\n"}},
      {"first line removed, line feed", "review_model = \"r\"\nkeep = 1\r\n", {"keep = 1\r\n"}},
      {"a later line removed", "keep = 1\r\nbase_url = \"x\"\n", {"keep = 1\r\n"}},
      {"comments and a table with other ends",
       "# mine\r\nkeep = 1\r\n\n[tools]\nx = 1\n",
       {"# mine\r\nkeep = 1\r\n", "\n[tools]\nx = 1\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Home home(Client::CODEX);
    // A catalogue for gpt-5, the default model, built from an empty reply.
    home.selection.model_catalog = *models::build_model_catalog(json::Value(), {"gpt-5"});
    home.write(ConfigFileKind::CODEX_CONFIG, c.seed);
    // The fake platform has no clients installed and uses the temporary home.
    const platform::SystemPlatform system = test::fake_system_platform({}, home.dir.path());

    // The first import must change the file. The second, with the same selection, must find its
    // own lines as written and leave the file byte for byte the same.
    auto first = import_selection(home.paths, home.selection, system);
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_TRUE(first->changed);
    const std::string written = test::read_file(home.file(ConfigFileKind::CODEX_CONFIG));
    for (const std::string& line : c.kept) EXPECT_NE(written.find(line), std::string::npos) << line;

    auto second = import_selection(home.paths, home.selection, system);
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_FALSE(second->changed) << written;
    EXPECT_EQ(test::read_file(home.file(ConfigFileKind::CODEX_CONFIG)), written);
  }
}

TEST(PlanClaudeDesktop, FourWritesOrARefusal) {
  Home home(Client::CLAUDE_DESKTOP);
  // The default gpt-5 selection has no compatible model, so planning is refused.
  EXPECT_EQ(home.refusal(),
            "Claude 桌面版需要 claude-sonnet-*、claude-opus-*、claude-haiku-* 或 claude-fable-* "
            "模型 ID。请只勾选兼容模型；其他别名需要中转站提供 Claude 路由。");
  home.selection.selected_models = {"claude-sonnet-4-5"};
  home.selection.default_model = "claude-sonnet-4-5";
  const auto writes = home.plan();
  // One compatible model is enough for four writes, with the desktop config last.
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_EQ(writes[3].kind, ConfigFileKind::CLAUDE_DESKTOP_CONFIG);
}

TEST(ConfigPathText, NamesTheMainFileOfEachEdition) {
  const storage::ClientPaths paths = storage::default_client_paths("/h");
  EXPECT_EQ(config_path_text(paths, Client::CLAUDE), "/h/.claude/settings.json");
  EXPECT_EQ(config_path_text(paths, Client::CODEX_DESKTOP), "/h/.codex/config.toml");
  EXPECT_EQ(config_path_text(paths, Client::CLAUDE_VSCODE), "/h/.config/Code/User/settings.json");
  EXPECT_EQ(config_path_text(paths, Client::CLAUDE_DESKTOP),
            "/h/.config/Claude-3p/configLibrary/8c4f2b1e-5d3a-4e7b-9f60-2a1d7c3e9b54.json");
  // A folder name holding the invalid UTF-8 byte 0xFF is shown with U+FFFD, the Unicode
  // replacement character, in its place.
  storage::ClientPaths odd = paths;
  odd.claude_config_dir = "/h/\xFF";
  EXPECT_EQ(config_path_text(odd, Client::CLAUDE), "/h/\xEF\xBF\xBD/settings.json");
}

}  // namespace
}  // namespace connector::adapter
