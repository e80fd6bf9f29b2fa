// The preview report: the steps of each client edition against files in a temporary home, with
// the installed client and the process environment handed in.
#include "capabilities/assessment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/reader.h"
#include "patch/json/json_patch.h"
#include "support/test_support.h"
#include "toml/parser.h"

namespace connector::capabilities {
namespace {

namespace fs = std::filesystem;
using records::Client;
using records::RouteCapabilities;
using records::State;
using records::ToolSearchMode;

// Texts of the report, as the user reads them.
const std::string UNVERIFIED =
    "所选模型尚未全部完成工具按需加载验证。自动模式会完整加载 MCP "
    "定义，可能增加起始上下文；连接器不会偷偷发送收费测试请求。";
const std::string UNSUPPORTED =
    "所选模型包含不支持工具按需加载的线路，将完整加载 MCP 工具定义；工具较多时起始上下文会增大。";
const std::string FORCED_UNVERIFIED =
    "你已手动开启未经验证的工具按需加载；若对话或工具调用失败，请切回自动模式重新导入。";
const std::string FORCED_BLOCKED =
    "所选模型包含已确认不支持工具按需加载的线路，请使用自动模式或关闭。";
const std::string HAIKU_DEFAULT =
    "轻量后台任务也使用默认模型，费用按该模型计算；可在高级设置中选择已勾选的轻量模型。";
const std::string PROJECT_SETTINGS =
    "项目设置、组织管理策略和启动命令仍可能覆盖本机设置；重新启动客户端后可在 /context "
    "检查实际 MCP 占用。设置了 alwaysLoad 的工具仍会提前加载。";
const std::string SUMMARY_OFF = "工具按需加载已关闭：MCP 工具定义会完整进入上下文。";
const std::string SUMMARY_ON = "工具按需加载已开启：先搜索，再加载需要的 MCP 工具。";
const std::string HOST_MANAGED = "当前 Claude Code 由宿主应用管理服务商，请在宿主中修改配置。";
const std::string PERMISSION_DENIES =
    "本机权限禁止了 ToolSearch，已保留该权限规则。工具将完整加载；如需按需加载，"
    "请先调整权限再重新导入。";
const std::string BETAS_OFF =
    "本机禁用了实验性功能，工具按需加载无法生效。已保留你的设置；如需启用，请调整 "
    "CLAUDE_CODE_DISABLE_EXPERIMENTAL_BETAS 后重新导入。";
const std::string OLD_VERSION =
    "此 Claude Code 版本不在原生工具搜索开关支持范围内，请升级到最新版本后重新导入。";
const std::string NO_MODEL_MENU =
    "当前 Claude Code 早于 2.1.242，不支持完整自定义模型菜单；请升级后使用本次勾选的多模型菜单。";
const std::string DESKTOP_VERSION =
    "无法自动确认 Claude 桌面版版本；请使用 1.40609.0 "
    "或更新版本。旧版可能忽略按需加载开关或同时启用其他实验协议。";
const std::string CODEX_WEB_SEARCH =
    "联网搜索需要线路支持对应工具；模型目录不能证明搜索可用，搜索还可能产生额外费用。";
const std::string CODEX_PROJECT =
    "项目 .codex/config.toml、启动参数和组织策略仍可覆盖本机配置；请在新会话中确认生效的服务商。";
const std::string CODEX_PROFILE = "Codex 当前启用了自定义 profile，请先切回默认配置后再导入。";
const std::string CODEX_RESERVED =
    "检测到占用 Codex 保留名称的旧服务商表，将备份并移除这些不兼容表；其他服务商配置保留。";
const std::string CODEX_GLOBAL =
    "已保留原有全局容量、思考或输出偏好；这些设置可能覆盖按模型生成的能力，"
    "请确认它们也适合新线路。";

// Sets only the chat-protocol and tool-search statuses; every other capability of the route keeps
// its default, so each case below states just the two verdicts the assessment reads.
RouteCapabilities route(State messages, State tool_search) {
  RouteCapabilities r;
  r.messages.status = messages;
  r.claude_tool_search.status = tool_search;
  return r;
}

// A temporary home with the default layout and nothing installed.
struct Fixture {
  test::TempDir home;
  // `home` is declared before `inputs`, and members start in declaration order, so `home.path()`
  // already exists here; the other two parts of the inputs start empty, and tests fill the
  // compatibility or environment part by hand.
  AssessmentInputs inputs{storage::default_client_paths(home.path()), {}, {}};
  // Starts with the selection's defaults; the constructor and each test then set the fields they
  // need, including the tool-search mode and capabilities.
  models::ValidatedSelection selection;

  // The default model is read from the last id before the list is moved away, so `ids` must not be
  // empty; for example {"x", "claude-sonnet-4-5"} makes `claude-sonnet-4-5` the default.
  explicit Fixture(Client client, std::vector<std::string> ids = {"gpt-5"}) {
    selection.client = client;
    selection.api_key = "sk-relay";
    selection.base_url = "https://relay.example";
    selection.default_model = ids.back();
    selection.selected_models = std::move(ids);
  }
  fs::path settings_file() const { return inputs.paths.claude_config_dir / "settings.json"; }
  // Creates the config directory first, because a fresh temporary home has none and the write
  // would fail without it.
  void write_settings(std::string_view text) const {
    fs::create_directories(inputs.paths.claude_config_dir);
    test::write_file(settings_file(), text);
  }
  void write_codex(std::string_view text) const {
    fs::create_directories(inputs.paths.codex_home);
    test::write_file(inputs.paths.codex_home / "config.toml", text);
  }
  // A refused selection records a failure carrying the error text, then returns an empty report,
  // so the checks that follow still run on defaults instead of reading a missing value.
  records::PreviewReport assess() const {
    auto report = assess_resolved_selection(inputs, selection);
    EXPECT_TRUE(report.has_value()) << report.error();
    return report.value_or(records::PreviewReport{});
  }
};

// With no capabilities listed for `gpt-5`, the tool-search verdict is UNKNOWN, and the default
// mode leaves tool search off.
TEST(AssessSelection, ClaudeWithOneUnverifiedModel) {
  Fixture f(Client::CLAUDE);
  // Compatibility warnings come first in the report, ahead of the selection's own capability note.
  f.inputs.compatibility.warnings = {"compat note"};
  f.selection.capability_note = "capability note";
  const auto report = f.assess();
  EXPECT_FALSE(report.tool_search_enabled);
  EXPECT_EQ(report.tool_search_state, State::UNKNOWN);
  EXPECT_EQ(report.summary, SUMMARY_OFF);
  EXPECT_EQ(report.blocked, std::nullopt);
  // With no single candidate per role, every alias falls back to the default `gpt-5`; the settings
  // path is always the last detail.
  const std::vector<std::string> details = {
      "轻量后台任务：gpt-5；子代理：遵循子代理自身配置／当前会话。",
      "sonnet 别名：gpt-5",
      "opus 别名：gpt-5",
      "fable 别名：gpt-5",
      "第三方网关关闭自动模式的服务端分类检查；保留权限审批设置。",
      "配置位置：" + f.settings_file().string(),
  };
  EXPECT_EQ(report.details, details);
  // The order is fixed: compatibility, capability note, then the light-model and project-settings
  // texts, and the unverified text last.
  const std::vector<std::string> warnings = {"compat note", "capability note", HAIKU_DEFAULT,
                                             PROJECT_SETTINGS, UNVERIFIED};
  EXPECT_EQ(report.warnings, warnings);
}

TEST(AssessSelection, ToolSearchVerdictModeAndBlockedText) {
  const std::string MESSAGES_BLOCKED =
      "这些模型尚不支持当前客户端的对话协议：claude-sonnet-4-5、m2。请选择其他模型或客户端。";
  struct Case {
    const char* name;
    std::vector<std::string> ids;
    std::map<std::string, RouteCapabilities> routes;
    ToolSearchMode mode;
    State state;
    bool enabled;
    std::optional<std::string> blocked;
    std::vector<std::string> tool_search_warnings;
  };
  const auto S = State::SUPPORTED, U = State::UNSUPPORTED, K = State::UNKNOWN;
  // Unsupported beats unknown in either order of the routes, and an id with no route counts as
  // unverified. Forcing tool search on over an unsupported route blocks with FORCED_BLOCKED, which
  // replaces the chat-protocol text. Forcing it on over an unknown route enables it and adds
  // FORCED_UNVERIFIED after UNVERIFIED.
  const Case cases[] = {
      {"every route confirmed, auto switches on",
       {"claude-sonnet-4-5", "claude-opus-4-5"},
       {{"claude-sonnet-4-5", route(S, S)}, {"claude-opus-4-5", route(S, S)}},
       ToolSearchMode::AUTO,
       S,
       true,
       std::nullopt,
       {}},
      {"confirmed but disabled",
       {"claude-sonnet-4-5"},
       {{"claude-sonnet-4-5", route(S, S)}},
       ToolSearchMode::DISABLED,
       S,
       false,
       std::nullopt,
       {}},
      {"a claude-3 name is unsupported whatever the relay says; auto does not block",
       {"claude-3-7-sonnet"},
       {{"claude-3-7-sonnet", route(S, S)}},
       ToolSearchMode::AUTO,
       U,
       false,
       std::nullopt,
       {UNSUPPORTED}},
      {"a claude-3 name with tool search forced on blocks",
       {"claude-3-7-sonnet"},
       {{"claude-3-7-sonnet", route(S, S)}},
       ToolSearchMode::ENABLED,
       U,
       false,
       FORCED_BLOCKED,
       {UNSUPPORTED}},
      {"claude-haiku-4-0 as a prefix only, on the id as listed",
       {"claude-haiku-4-0-x", "anthropic/claude-haiku-4-0"},
       {{"claude-haiku-4-0-x", route(S, S)}, {"anthropic/claude-haiku-4-0", route(S, S)}},
       ToolSearchMode::AUTO,
       U,
       false,
       std::nullopt,
       {UNSUPPORTED}},
      {"an unsupported route ends the walk before a later missing one",
       {"claude-sonnet-4-5", "x"},
       {{"claude-sonnet-4-5", route(S, U)}},
       ToolSearchMode::AUTO,
       U,
       false,
       std::nullopt,
       {UNSUPPORTED}},
      {"a missing route before an unsupported one still ends unsupported",
       {"x", "claude-sonnet-4-5"},
       {{"claude-sonnet-4-5", route(S, U)}},
       ToolSearchMode::AUTO,
       U,
       false,
       std::nullopt,
       {UNSUPPORTED}},
      {"unknown and forced on",
       {"claude-sonnet-4-5"},
       {{"claude-sonnet-4-5", route(S, K)}},
       ToolSearchMode::ENABLED,
       K,
       true,
       std::nullopt,
       {UNVERIFIED, FORCED_UNVERIFIED}},
      {"unsupported chat routes block, listed in selection order",
       {"claude-sonnet-4-5", "m1", "m2"},
       {{"claude-sonnet-4-5", route(U, S)}, {"m1", route(S, S)}, {"m2", route(U, S)}},
       ToolSearchMode::AUTO,
       S,
       true,
       MESSAGES_BLOCKED,
       {}},
      {"the forced tool-search text replaces the chat-route text",
       {"claude-sonnet-4-5", "m2"},
       {{"claude-sonnet-4-5", route(U, U)}, {"m2", route(U, S)}},
       ToolSearchMode::ENABLED,
       U,
       false,
       FORCED_BLOCKED,
       {UNSUPPORTED}},
  };
  // The desktop edition adds no details and always ends the warnings with its version text, so
  // each case lists only the tool-search texts ahead of it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(Client::CLAUDE_DESKTOP, c.ids);
    f.selection.capabilities = c.routes;
    f.selection.tool_search = c.mode;
    const auto report = f.assess();
    EXPECT_EQ(report.tool_search_state, c.state);
    EXPECT_EQ(report.tool_search_enabled, c.enabled);
    EXPECT_EQ(report.blocked, c.blocked);
    std::vector<std::string> warnings = c.tool_search_warnings;
    warnings.push_back(DESKTOP_VERSION);
    EXPECT_EQ(report.warnings, warnings);
    EXPECT_TRUE(report.details.empty());
    // The summary follows only the enabled flag, not the verdict; the confirmed-but-disabled case
    // still reads SUMMARY_OFF.
    EXPECT_EQ(report.summary, c.enabled ? SUMMARY_ON : SUMMARY_OFF);
  }
}

TEST(AssessSelection, ClaudeSettingsFileShapes) {
  const std::string NOT_OBJECT = "Claude Code 设置及 env 必须是 JSON 对象，未修改配置。";
  const std::string NOT_JSON = "Claude Code 设置不是有效 JSON，配置尚未写入。";
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> error;
  };
  // A file that is empty after its mark and whitespace counts as no settings. A non-object root or
  // a non-object `env` gives NOT_OBJECT, and trailing commas or comments give NOT_JSON, since this
  // file is read as strict JSON.
  const Case cases[] = {
      {"a byte-order mark and spaces only", "\xEF\xBB\xBF  \n", std::nullopt},
      {"a byte-order mark before an object", "\xEF\xBB\xBF{\"env\": {}}", std::nullopt},
      // One leading mark is the file's mark; a second one is content, as for the patcher.
      {"two byte-order marks and spaces", "\xEF\xBB\xBF\xEF\xBB\xBF  \n", NOT_JSON},
      {"two byte-order marks before an object", "\xEF\xBB\xBF\xEF\xBB\xBF{}", NOT_JSON},
      {"an array", "[]", NOT_OBJECT},
      {"a null env", "{\"env\": null}", NOT_OBJECT},
      {"a text env", "{\"env\": \"x\"}", NOT_OBJECT},
      {"a trailing comma", "{\"a\": 1,}", NOT_JSON},
      {"a comment", "// c\n{}", NOT_JSON},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(Client::CLAUDE);
    f.write_settings(c.text);
    auto report = assess_resolved_selection(f.inputs, f.selection);
    // An error refuses the whole report, so ASSERT stops before `error()` could be read from a
    // missing value.
    if (c.error) {
      ASSERT_FALSE(report.has_value());
      EXPECT_EQ(report.error(), *c.error);
    } else {
      EXPECT_TRUE(report.has_value()) << report.error();
    }
    // The patcher that writes the file reads its marks the same way.
    if (c.text.starts_with("\xEF\xBB\xBF")) {
      // An empty patch over the same text must succeed exactly when the assessment accepts it.
      // Otherwise the preview could pass a file the writer then rejects, or the other way round.
      EXPECT_EQ(patch::apply_json_patch({}, f.settings_file(), c.text).has_value(),
                !c.error.has_value());
    }
  }
}

TEST(AssessSelection, LocalSettingsThatSwitchToolSearchOff) {
  const std::string COMPAT_KEPT =
      "检测到原有思考强度、上下文或实验兼容设置，已保留；若来自旧线路，可能限制模型能力或增加费用"
      "。";
  struct Case {
    const char* name;
    std::string settings;
    std::vector<std::string> warnings;  // after the tool-search texts
    bool enabled;
  };
  // Keys the connector writes itself, such as ENABLE_TOOL_SEARCH, are not compatibility settings.
  // An effort-level key counts even when its value is null, because its presence is enough. A
  // betas switch of 1.0 is not truthy, so tool search stays on; it still counts as a kept
  // compatibility setting.
  const Case cases[] = {
      {"nothing in the way", "{}", {}, true},
      {"managed switches are no compatibility settings",
       R"({"env": {"ENABLE_TOOL_SEARCH": "false", "CLAUDE_CODE_DISABLE_ARTIFACT": "1"}})",
       {},
       true},
      {"an effort level at the root", R"({"effortLevel": "high"})", {COMPAT_KEPT}, true},
      {"an effort level in env",
       R"({"env": {"CLAUDE_CODE_EFFORT_LEVEL": null}})",
       {COMPAT_KEPT},
       true},
      {"betas off in env",
       R"({"env": {"CLAUDE_CODE_DISABLE_EXPERIMENTAL_BETAS": "Yes"}})",
       {COMPAT_KEPT, BETAS_OFF},
       false},
      {"betas off as the number 1 but not 1.0",
       R"({"env": {"CLAUDE_CODE_DISABLE_EXPERIMENTAL_BETAS": 1.0}})",
       {COMPAT_KEPT},
       true},
      {"betas off and a deny rule give only the permission text",
       R"j({"env": {"CLAUDE_CODE_DISABLE_EXPERIMENTAL_BETAS": true},
           "permissions": {"deny": [3, "ToolSearch(mcp__x)"]}})j",
       {COMPAT_KEPT, PERMISSION_DENIES},
       false},
      {"a wildcard deny rule", R"({"permissions": {"deny": ["*"]}})", {PERMISSION_DENIES}, false},
      {"a deny rule that only mentions the tool",
       R"j({"permissions": {"deny": ["Bash(ToolSearch)", "toolsearch"]}})j",
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both routes are confirmed, so only the local settings file can switch tool search off here.
    Fixture f(Client::CLAUDE, {"claude-sonnet-4-5"});
    f.selection.capabilities = {{"claude-sonnet-4-5", route(State::SUPPORTED, State::SUPPORTED)}};
    f.write_settings(c.settings);
    const auto report = f.assess();
    // These two texts always lead for the terminal edition, so each case lists only what follows
    // them.
    std::vector<std::string> warnings = {HAIKU_DEFAULT, PROJECT_SETTINGS};
    warnings.insert(warnings.end(), c.warnings.begin(), c.warnings.end());
    EXPECT_EQ(report.warnings, warnings);
    EXPECT_EQ(report.tool_search_enabled, c.enabled);
    EXPECT_EQ(report.summary, c.enabled ? SUMMARY_ON : SUMMARY_OFF);
  }
}

TEST(AssessSelection, VersionBoundaries) {
  struct Case {
    const char* version;
    std::vector<std::string> warnings;
    bool enabled;
  };
  // Versions below 2.1.14 get OLD_VERSION and lose tool search; versions below 2.1.242 also get
  // NO_MODEL_MENU. The suffix in 2.1.14-beta does not make it older. The versions 2.1 and
  // 1.9.9-rc.1 are never counted as older, so they get no warning at all.
  const Case cases[] = {
      {"2.1.100", {NO_MODEL_MENU}, true},
      {"2.0.9", {OLD_VERSION, NO_MODEL_MENU}, false},
      {"2.1.13", {OLD_VERSION, NO_MODEL_MENU}, false},
      {"2.1.14-beta", {NO_MODEL_MENU}, true},
      {"2.1.242", {}, true},
      {"2.1", {}, true},
      {"1.9.9-rc.1", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Fixture f(Client::CLAUDE, {"claude-sonnet-4-5"});
    f.selection.capabilities = {{"claude-sonnet-4-5", route(State::SUPPORTED, State::SUPPORTED)}};
    // Only the version field changes; an empty version, as in the other tests, gives neither
    // version text.
    f.inputs.compatibility.version = c.version;
    const auto report = f.assess();
    std::vector<std::string> warnings = {HAIKU_DEFAULT, PROJECT_SETTINGS};
    warnings.insert(warnings.end(), c.warnings.begin(), c.warnings.end());
    EXPECT_EQ(report.warnings, warnings);
    EXPECT_EQ(report.tool_search_enabled, c.enabled);
  }
}

TEST(AssessSelection, ProcessEnvironment) {
  Fixture f(Client::CLAUDE, {"claude-sonnet-4-5"});
  f.selection.capabilities = {{"claude-sonnet-4-5", route(State::SUPPORTED, State::SUPPORTED)}};
  // With nothing overriding it, the compatibility block text passes through unchanged as the
  // report's block.
  f.inputs.compatibility.blocked = "compat block";
  // PATH is not a provider key, and the empty ANTHROPIC_BASE_URL is skipped. The name with the
  // \xFF byte is skipped, but AWS_PROFILE with an odd value is still listed. The rest keep the
  // order given, and the compatibility key ENABLE_TOOL_SEARCH counts too.
  f.inputs.environment = {{"PATH", "/bin"},           {"VERTEX_REGION_X", "eu"},
                          {"ANTHROPIC_BASE_URL", ""}, {"ENABLE_TOOL_SEARCH", "1"},
                          {"ANTHROPIC_\xFF", "x"},    {"AWS_PROFILE", "\xFF"}};
  auto report = f.assess();
  EXPECT_EQ(report.blocked, "compat block");
  EXPECT_EQ(report.warnings.back(),
            "检测到进程继承的服务商环境变量：VERTEX_REGION_X、ENABLE_TOOL_SEARCH、AWS_PROFILE。"
            "新配置会清空常见旧凭据与路由；终端启动脚本、其他进程和组织设置仍需在重启后核对。");

  struct Case {
    const char* value;
    bool blocks;
  };
  // Host management takes "Yes", "TRUE" and "1" the same as the settings predicate does. "2", a
  // leading space and a leading \xFF byte do not count.
  for (const Case& c : {Case{"Yes", true}, Case{"TRUE", true}, Case{"1", true}, Case{"2", false},
                        Case{" yes", false}, Case{"\xFFyes", false}}) {
    SCOPED_TRACE(c.value);
    f.inputs.environment = {{"CLAUDE_CODE_PROVIDER_MANAGED_BY_HOST", c.value}};
    f.selection.tool_search = ToolSearchMode::ENABLED;
    f.selection.selected_models = {"claude-3-5-haiku"};
    f.selection.default_model = "claude-3-5-haiku";
    // `compat block` is still set, yet both outcomes replace it. A claude-3 id with tool search
    // forced on gives FORCED_BLOCKED, and host management overrides even that.
    report = f.assess();
    EXPECT_EQ(report.blocked,
              c.blocks ? std::optional(HOST_MANAGED) : std::optional(FORCED_BLOCKED));
  }

  // The betas switch of the process counts as well.
  f.selection.tool_search = ToolSearchMode::AUTO;
  f.selection.selected_models = {"claude-sonnet-4-5"};
  f.selection.default_model = "claude-sonnet-4-5";
  // A truthy betas switch in the process environment disables tool search just as one in the
  // settings file does.
  f.inputs.environment = {{"CLAUDE_CODE_DISABLE_EXPERIMENTAL_BETAS", "on"}};
  report = f.assess();
  EXPECT_FALSE(report.tool_search_enabled);
  // Index 2 follows the two fixed texts of the terminal edition.
  EXPECT_EQ(report.warnings.at(2), BETAS_OFF);
}

TEST(AssessSelection, VsCodeSettingsAndTheOtherEntrysRestorePoint) {
  Fixture f(Client::CLAUDE_VSCODE, {"claude-sonnet-4-5"});
  f.selection.capabilities = {{"claude-sonnet-4-5", route(State::SUPPORTED, State::SUPPORTED)}};
  const fs::path vscode = f.inputs.paths.vscode_settings_file;
  fs::create_directories(vscode.parent_path());
  // The editor file is read leniently: comments and trailing commas pass. An env entry given as
  // name/value with the value "ON" counts as truthy.
  test::write_file(vscode, R"(// user settings
{
  "claudeCode.claudeProcessWrapper": "/opt/wrap",
  "claudeCode.environmentVariables": [
    {"name": "CLAUDE_CODE_DISABLE_EXPERIMENTAL_BETAS", "value": "ON"},
  ],
})");
  fs::create_directories(f.inputs.paths.backup_dir);
  // An existing restore point from the terminal entry makes the editor entry warn about the shared
  // settings file.
  test::write_file(f.inputs.paths.backup_dir / "claude.backup.json", "{}");
  auto report = f.assess();
  const std::vector<std::string> warnings = {
      HAIKU_DEFAULT, PROJECT_SETTINGS,
      "终端与 VS Code 共用 Claude Code 设置，另一入口也已有恢复点；恢复时请检查共享文件，"
      "避免覆盖后来导入的线路。",
      "VS Code 使用自定义 Claude 启动器；其版本、启动参数和环境可能覆盖本次设置，"
      "请重新加载窗口后确认。",
      BETAS_OFF};
  // The order is fixed: the two common texts, then the shared restore point, then the custom
  // launcher, then the betas switch.
  EXPECT_EQ(report.warnings, warnings);
  EXPECT_FALSE(report.tool_search_enabled);

  // Comments are allowed, but a file with no object at all is refused, unlike the empty settings
  // file of the terminal edition.
  test::write_file(vscode, "// only a comment\n");
  auto refused = assess_resolved_selection(f.inputs, f.selection);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "VS Code 用户设置必须是对象，未修改配置。");
}

TEST(AssessSelection, Codex) {
  struct Case {
    const char* name;
    std::string config;
    records::WebSearchMode mode;
    std::string summary_word;
    std::optional<std::string> blocked;
    std::vector<std::string> warnings;  // between the web-search text and the project text
  };
  using W = records::WebSearchMode;
  // The file's web_search is read only under PRESERVE. With CACHED chosen, the value 3 is ignored
  // and never refused. A profile that is blank or not a string counts as no profile; only a named
  // one blocks. A preference counts only at the root: the one inside [tui] is ignored, and the
  // provider `mine` is not reserved.
  const Case cases[] = {
      {"no file, preserve", "", W::PRESERVE, "关闭", std::nullopt, {}},
      {"live kept from the file", "web_search = \"live\"\n", W::PRESERVE, "实时", std::nullopt, {}},
      {"cached chosen", "web_search = 3\n", W::CACHED, "缓存", std::nullopt, {}},
      {"a profile of spaces only", "profile = \" \\t\"\n", W::DISABLED, "关闭", std::nullopt, {}},
      {"a profile that is a number", "profile = 3\n", W::DISABLED, "关闭", std::nullopt, {}},
      {"a named profile", "profile = \"work\"\n", W::DISABLED, "关闭", CODEX_PROFILE, {}},
      {"reserved provider table and a root preference",
       "model_verbosity = \"low\"\n[model_providers.openai]\nname = \"x\"\n",
       W::DISABLED,
       "关闭",
       std::nullopt,
       {CODEX_RESERVED, CODEX_GLOBAL}},
      {"reserved provider in an inline table",
       "model_providers = { lmstudio = { name = \"x\" } }\n",
       W::DISABLED,
       "关闭",
       std::nullopt,
       {CODEX_RESERVED}},
      {"a preference inside a table does not count",
       "[tui]\nmodel_context_window = 1\n[model_providers.mine]\nname = \"x\"\n",
       W::DISABLED,
       "关闭",
       std::nullopt,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(Client::CODEX_DESKTOP);
    f.selection.options.web_search = c.mode;
    if (!c.config.empty()) f.write_codex(c.config);
    const auto report = f.assess();
    // The summary word maps the web-search outcome; with no file and PRESERVE it reads as off.
    EXPECT_EQ(report.summary, "保留图片、上下文和思考能力；联网搜索：" + c.summary_word + "。");
    EXPECT_EQ(report.details,
              std::vector<std::string>{"API 密钥绑定到当前服务商；保留原官方登录和凭据存储方式。"});
    EXPECT_EQ(report.blocked, c.blocked);
    std::vector<std::string> warnings;
    // The web-search cost text appears only when search ends up on, and the project text always
    // closes the list.
    if (c.summary_word != "关闭") warnings.push_back(CODEX_WEB_SEARCH);
    warnings.insert(warnings.end(), c.warnings.begin(), c.warnings.end());
    warnings.push_back(CODEX_PROJECT);
    EXPECT_EQ(report.warnings, warnings);
    EXPECT_FALSE(report.tool_search_enabled);
    EXPECT_EQ(report.tool_search_state, State::UNKNOWN);
  }

  // The plain edition checks the same file; under the default web-search mode, a mis-cased "Live"
  // is refused rather than guessed.
  Fixture f(Client::CODEX);
  f.write_codex("web_search = \"Live\"\n");
  auto refused = assess_resolved_selection(f.inputs, f.selection);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "原 web_search 配置无效，请选择关闭、缓存或实时搜索后重新导入。");
}

TEST(Predicates, VersionLessThan) {
  struct Case {
    const char* version;
    bool less;
  };
  // A leading plus is taken once per part, but spaces, a doubled plus, a trailing dot, a negative
  // part and a fourth part all make the version not count as less. A prerelease suffix on 2.1.14
  // is equal, not less. A part of 4294967295 still parses, while one more rejects the whole
  // version.
  const Case cases[] = {
      {"2.1.13", true},          {"2.1.14", false},   {"2.1.14-beta", false},
      {"2.1.13-beta", true},     {"+2.+1.+13", true}, {"2.1", false},
      {"2.1.14-rc.1", false},    {"2.1.13.0", false}, {"2.1. 13", false},
      {"2.1.", false},           {"2.1.++13", false}, {"1.4294967295.0", true},
      {"1.4294967296.0", false}, {"-1.1.1", false},   {"0.0.0", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(version_less_than(c.version, {2, 1, 14}), c.less) << c.version;
}

TEST(Predicates, TruthySettingsAndDenyRules) {
  struct Case {
    const char* json;
    bool truthy;
  };
  // Truthy means true, the integer 1, or a string of "1", "on", "yes" or "true" in any letter
  // case. Other numbers, 1.0, abbreviations, padded strings, arrays and objects are all false.
  const Case cases[] = {
      {"true", true},    {"1", true},        {"\"1\"", true},  {"\"On\"", true},
      {"\"YES\"", true}, {"\"tRuE\"", true}, {"false", false}, {"null", false},
      {"0", false},      {"1.0", false},     {"\"y\"", false}, {"\" yes\"", false},
      {"[1]", false},    {"{}", false},      {"-1", false},    {"2", false},
  };
  for (const Case& c : cases) {
    auto value = json::parse(c.json);
    ASSERT_TRUE(value.has_value()) << c.json;
    EXPECT_EQ(is_truthy_setting(*value), c.truthy) << c.json;
  }
  EXPECT_FALSE(optional_setting_is_truthy(std::nullopt));
  EXPECT_TRUE(optional_setting_is_truthy("yes"));

  // A missing deny list denies nothing.
  EXPECT_FALSE(denies_tool_search(nullptr));
  // The leading non-string entry 1 is skipped. A rule matches when it is exactly ToolSearch,
  // MCPSearch or "*", or when it starts with "ToolSearch(".
  for (const char* rule : {"ToolSearch", "MCPSearch", "*", "ToolSearch(x)", "ToolSearch("}) {
    json::Array deny = {json::Value(1), json::Value(rule)};
    EXPECT_TRUE(denies_tool_search(&deny)) << rule;
  }
  // Matching is case-sensitive and exact: a trailing space, another tool, or "**" does not deny
  // tool search.
  for (const char* rule : {"toolsearch", "ToolSearch ", "Bash(*)", "**"}) {
    json::Array deny = {json::Value(rule)};
    EXPECT_FALSE(denies_tool_search(&deny)) << rule;
  }
}

}  // namespace
}  // namespace connector::capabilities
