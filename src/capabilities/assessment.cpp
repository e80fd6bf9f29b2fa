/*
 * Builds the preview report for one validated selection by running a fixed sequence of steps that
 * all write into one shared PreviewReport. The client-detection warnings and blocking reason seed
 * it. Codex selections then parse config.toml and write their own summary. Claude Code selections
 * resolve role models, judge tool search from route capabilities, and then read settings.json, VS
 * Code settings and the process environment, each of which can turn tool search off or block.
 * Claude Desktop gets the tool-search verdict and a version warning. Later steps overwrite
 * `blocked` and `tool_search_enabled`, so the call order in assess_resolved_selection decides the
 * outcome.
 */
#include "capabilities/assessment.h"

#include <algorithm>
#include <filesystem>

#include "capabilities/claude_env.h"
#include "capabilities/setup_options.h"
#include "compatibility/version.h"
#include "json/reader.h"
#include "patch/json/document_style.h"
#include "patch/patch_error.h"
#include "patch/toml/toml_patch.h"
#include "storage/guarded_file.h"
#include "text/ascii.h"
#include "text/message_template.h"
#include "text/unicode.h"
#include "text/utf8.h"
#include "vscode_config/settings_reader.h"

namespace connector::capabilities {

namespace {

using records::Client;
using records::PreviewReport;
using records::State;
using records::ToolSearchMode;

// ---- texts of the report ----
constexpr std::string_view ROLE_DETAIL = "轻量后台任务：{}；子代理：{}。";
constexpr std::string_view SUBAGENT_FOLLOWS_OWN = "遵循子代理自身配置／当前会话";
constexpr std::string_view ALIAS_DETAIL = "{} 别名：{}";
constexpr std::string_view AUTO_MODE_DETAIL =
    "第三方网关关闭自动模式的服务端分类检查；保留权限审批设置。";
constexpr std::string_view LOCATION_DETAIL = "配置位置：{}";
constexpr std::string_view HAIKU_IS_DEFAULT =
    "轻量后台任务也使用默认模型，费用按该模型计算；可在高级设置中选择已勾选的轻量模型。";
constexpr std::string_view PROJECT_SETTINGS_MAY_OVERRIDE =
    "项目设置、组织管理策略和启动命令仍可能覆盖本机设置；重新启动客户端后可在 /context "
    "检查实际 MCP 占用。设置了 alwaysLoad 的工具仍会提前加载。";
constexpr std::string_view SHARED_SETTINGS_RESTORE_POINT =
    "终端与 VS Code 共用 Claude Code 设置，另一入口也已有恢复点；恢复时请检查共享文件，"
    "避免覆盖后来导入的线路。";
constexpr std::string_view UNSUPPORTED_MESSAGES_BLOCKED =
    "这些模型尚不支持当前客户端的对话协议：{}。请选择其他模型或客户端。";
constexpr std::string_view TOOL_SEARCH_FORCED_BLOCKED =
    "所选模型包含已确认不支持工具按需加载的线路，请使用自动模式或关闭。";
constexpr std::string_view TOOL_SEARCH_UNVERIFIED =
    "所选模型尚未全部完成工具按需加载验证。自动模式会完整加载 MCP "
    "定义，可能增加起始上下文；连接器不会偷偷发送收费测试请求。";
constexpr std::string_view TOOL_SEARCH_UNSUPPORTED =
    "所选模型包含不支持工具按需加载的线路，将完整加载 MCP "
    "工具定义；工具较多时起始上下文会增大。";
constexpr std::string_view TOOL_SEARCH_FORCED_UNVERIFIED =
    "你已手动开启未经验证的工具按需加载；若对话或工具调用失败，请切回自动模式重新导入。";
constexpr std::string_view DESKTOP_VERSION_UNKNOWN =
    "无法自动确认 Claude 桌面版版本；请使用 1.40609.0 "
    "或更新版本。旧版可能忽略按需加载开关或同时启用其他实验协议。";
constexpr std::string_view COMPAT_SETTINGS_KEPT =
    "检测到原有思考强度、上下文或实验兼容设置，已保留；若来自旧线路，可能限制模型能力或增加费用。";
constexpr std::string_view VSCODE_PROCESS_WRAPPER =
    "VS Code 使用自定义 Claude 启动器；其版本、启动参数和环境可能覆盖本次设置，"
    "请重新加载窗口后确认。";
constexpr std::string_view PERMISSION_DENIES_TOOL_SEARCH =
    "本机权限禁止了 ToolSearch，已保留该权限规则。工具将完整加载；如需按需加载，"
    "请先调整权限再重新导入。";
constexpr std::string_view EXPERIMENTAL_BETAS_OFF =
    "本机禁用了实验性功能，工具按需加载无法生效。已保留你的设置；如需启用，请调整 "
    "CLAUDE_CODE_DISABLE_EXPERIMENTAL_BETAS 后重新导入。";
constexpr std::string_view VERSION_WITHOUT_TOOL_SEARCH =
    "此 Claude Code 版本不在原生工具搜索开关支持范围内，请升级到最新版本后重新导入。";
constexpr std::string_view VERSION_WITHOUT_MODEL_MENU =
    "当前 Claude Code 早于 2.1.242，不支持完整自定义模型菜单；请升级后使用本次勾选的多模型菜单。";
constexpr std::string_view INHERITED_PROVIDER_VARIABLES =
    "检测到进程继承的服务商环境变量：{}。新配置会清空常见旧凭据与路由；"
    "终端启动脚本、其他进程和组织设置仍需在重启后核对。";
constexpr std::string_view HOST_MANAGED_BLOCKED =
    "当前 Claude Code 由宿主应用管理服务商，请在宿主中修改配置。";
constexpr std::string_view SUMMARY_TOOL_SEARCH_ON =
    "工具按需加载已开启：先搜索，再加载需要的 MCP 工具。";
constexpr std::string_view SUMMARY_TOOL_SEARCH_OFF =
    "工具按需加载已关闭：MCP 工具定义会完整进入上下文。";
constexpr std::string_view CODEX_SUMMARY = "保留图片、上下文和思考能力；联网搜索：{}。";
constexpr std::string_view CODEX_KEY_DETAIL =
    "API 密钥绑定到当前服务商；保留原官方登录和凭据存储方式。";
constexpr std::string_view CODEX_WEB_SEARCH_WARNING =
    "联网搜索需要线路支持对应工具；模型目录不能证明搜索可用，搜索还可能产生额外费用。";
constexpr std::string_view CODEX_RESERVED_PROVIDERS_WARNING =
    "检测到占用 Codex 保留名称的旧服务商表，将备份并移除这些不兼容表；其他服务商配置保留。";
constexpr std::string_view CODEX_GLOBAL_PREFERENCES_WARNING =
    "已保留原有全局容量、思考或输出偏好；这些设置可能覆盖按模型生成的能力，"
    "请确认它们也适合新线路。";
constexpr std::string_view CODEX_PROJECT_MAY_OVERRIDE =
    "项目 .codex/config.toml、启动参数和组织策略仍可覆盖本机配置；请在新会话中确认生效的服务商。";

// Thresholds for version_less_than; a version that does not read as three numbers raises neither
// warning.
constexpr std::array<std::uint32_t, 3> TOOL_SEARCH_MIN_VERSION = {2, 1, 14};
constexpr std::array<std::uint32_t, 3> MODEL_MENU_MIN_VERSION = {2, 1, 242};

// The separator goes in only once `out` holds text, so a leading empty part adds none: {"", "a"}
// gives "a", while {"a", "b"} with "、" gives "a、b".
std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out.append(separator);
    out.append(part);
  }
  return out;
}

// Returns the first entry with this name, so a later duplicate is never seen; the pointer refers
// into `environment` and lives only as long as that list.
const std::string* environment_value(const EnvironmentList& environment, std::string_view name) {
  for (const auto& [key, value] : environment)
    if (key == name) return &value;
  return nullptr;
}

// An unset variable, and one whose value is not valid text, count as not set.
std::optional<std::string> environment_text(const EnvironmentList& environment,
                                            std::string_view name) {
  const std::string* value = environment_value(environment, name);
  if (value == nullptr || !text::is_valid_utf8(*value)) return std::nullopt;
  return *value;
}

// ---- tool search ----

State tool_search_verdict(const models::ValidatedSelection& selection) {
  // Keeps the worst state over the selected routes. A model without a capability record counts as
  // UNKNOWN, and the first UNSUPPORTED ends the scan. Example: routes SUPPORTED and UNKNOWN give
  // UNKNOWN; adding an UNSUPPORTED route gives UNSUPPORTED.
  State verdict = State::SUPPORTED;
  for (const std::string& id : selection.selected_models) {
    auto route = selection.capabilities.find(id);
    if (route == selection.capabilities.end() ||
        route->second.claude_tool_search.status == State::UNKNOWN) {
      verdict = State::UNKNOWN;
    } else if (route->second.claude_tool_search.status == State::UNSUPPORTED) {
      verdict = State::UNSUPPORTED;
      break;
    }
  }
  // Routes of these families are known to lack the tool, whatever the relay claims.
  for (const std::string& id : selection.selected_models)
    if (id.find("claude-3") != std::string::npos || id.starts_with("claude-haiku-4-0"))
      return State::UNSUPPORTED;
  // Reached only when no selected id matched the name rule, which otherwise overrides even a
  // SUPPORTED record: "anthropic/claude-3-5-x" matches because "claude-3" may appear anywhere in
  // the id.
  return verdict;
}

void tool_search_steps(const models::ValidatedSelection& selection, PreviewReport& report) {
  const State verdict = tool_search_verdict(selection);
  // The raw verdict is kept here, while `tool_search_enabled` can still be switched off later by
  // claude_settings_steps.
  report.tool_search_state = verdict;
  // Written before the mode switch so that a forced tool search on an UNSUPPORTED route overwrites
  // this reason with TOOL_SEARCH_FORCED_BLOCKED.
  if (auto ids = unsupported_messages_models(selection); !ids.empty())
    report.blocked = text::fill_template(UNSUPPORTED_MESSAGES_BLOCKED, {join(ids, "、")});
  switch (selection.tool_search) {
    case ToolSearchMode::AUTO:
      // Automatic mode enables the tool only when every route is confirmed; an UNKNOWN verdict
      // leaves it off.
      report.tool_search_enabled = verdict == State::SUPPORTED;
      break;
    case ToolSearchMode::DISABLED:
      report.tool_search_enabled = false;
      break;
    case ToolSearchMode::ENABLED:
      // A forced mode accepts UNKNOWN routes, with the extra warning added below, and refuses only
      // UNSUPPORTED ones.
      report.tool_search_enabled = verdict != State::UNSUPPORTED;
      if (verdict == State::UNSUPPORTED) report.blocked = std::string(TOOL_SEARCH_FORCED_BLOCKED);
      break;
  }
  if (verdict == State::UNKNOWN) report.warnings.emplace_back(TOOL_SEARCH_UNVERIFIED);
  if (verdict == State::UNSUPPORTED) report.warnings.emplace_back(TOOL_SEARCH_UNSUPPORTED);
  if (selection.tool_search == ToolSearchMode::ENABLED && verdict == State::UNKNOWN)
    report.warnings.emplace_back(TOOL_SEARCH_FORCED_UNVERIFIED);
}

// ---- Claude Code ----

void role_steps(const AssessmentInputs& inputs, const models::ValidatedSelection& selection,
                PreviewReport& report) {
  // resolve_claude_model_roles always fills all five role keys, so the `at` lookups here cannot
  // miss.
  const ClaudeRoleModels roles = resolve_claude_model_roles(selection);
  const std::string& subagent = roles.at("subagent");
  report.details.push_back(text::fill_template(
      ROLE_DETAIL, {roles.at("haiku"), subagent.empty() ? SUBAGENT_FOLLOWS_OWN : subagent}));
  // Details come in a fixed order: the background/subagent line, the three aliases, the auto-mode
  // note, then the file location.
  for (const char* role : {"sonnet", "opus", "fable"})
    report.details.push_back(text::fill_template(ALIAS_DETAIL, {role, roles.at(role)}));
  report.details.emplace_back(AUTO_MODE_DETAIL);
  report.details.push_back(text::fill_template(
      LOCATION_DETAIL, {patch::display_path(storage::path_of_kind(
                           inputs.paths, storage::ConfigFileKind::CLAUDE_SETTINGS))}));
  // Equal when no haiku model was chosen and the selection has no single haiku id other than the
  // default.
  if (roles.at("haiku") == selection.default_model) report.warnings.emplace_back(HAIKU_IS_DEFAULT);
  report.warnings.emplace_back(PROJECT_SETTINGS_MAY_OVERRIDE);
  // Terminal and VS Code share one settings file, so only the sibling entry's restore point is
  // checked; role_steps runs only for these two clients.
  const Client other = selection.client == Client::CLAUDE ? Client::CLAUDE_VSCODE : Client::CLAUDE;
  if (storage::backup_state(inputs.paths, other))
    report.warnings.emplace_back(SHARED_SETTINGS_RESTORE_POINT);
}

// The settings object of Claude Code's settings.json; a missing or blank file is an empty one.
std::expected<json::Object, std::string> read_claude_settings(const storage::ClientPaths& paths) {
  // A missing file arrives as an empty optional and is read as empty text, which the blank-text
  // rule then turns into an empty object.
  auto read = storage::read_client_file(
      storage::path_of_kind(paths, storage::ConfigFileKind::CLAUDE_SETTINGS), paths.profile_dir);
  if (!read) return std::unexpected(std::move(read.error()));
  // One leading mark, as the patcher reads it; a second one is content and fails the parse.
  std::string_view text = text::without_byte_order_mark(*read ? std::string_view(**read) : "");
  if (text::is_white_space_only(text)) text = "{}";
  auto value = json::parse(text);
  // The parser's own error is dropped; every parse failure gives the same fixed message.
  if (!value) return std::unexpected(std::string(CLAUDE_SETTINGS_NOT_JSON_MESSAGE));
  const json::Value* env = value->get("env");
  // `env`, when present, must itself be an object; claude_settings_steps relies on this when it
  // calls `as_object()` on it.
  if (!value->is_object() || (value->as_object().contains("env") && !env->is_object()))
    return std::unexpected(std::string(CLAUDE_SETTINGS_NOT_OBJECT_MESSAGE));
  return std::move(value->as_object());
}

// Whether VS Code hands Claude Code a truthy CLAUDE_CODE_DISABLE_EXPERIMENTAL_BETAS; notes a
// custom launcher on the way.
std::expected<bool, std::string> vscode_disables_betas(const storage::ClientPaths& paths,
                                                       PreviewReport& report) {
  auto settings = vscode_config::read_vscode_user_settings(paths);
  if (!settings) return std::unexpected(std::move(settings.error()));
  // Only a non-empty string counts as a custom launcher; other types or an empty string add no
  // warning.
  if (const json::Value* wrapper = settings->find("claudeCode.claudeProcessWrapper");
      wrapper != nullptr && wrapper->is_string() && !wrapper->as_string().empty())
    report.warnings.emplace_back(VSCODE_PROCESS_WRAPPER);
  bool disabled = false;
  if (const json::Value* list = settings->find("claudeCode.environmentVariables");
      list != nullptr && list->is_array()) {
    // The scan never stops early and nothing resets the flag, so one truthy matching entry is
    // enough, even if another entry says false.
    for (const json::Value& entry : list->as_array()) {
      const json::Value* value = entry.get("value");
      if (vscode_config::is_environment_entry(entry, "CLAUDE_CODE_DISABLE_EXPERIMENTAL_BETAS") &&
          value != nullptr && is_truthy_setting(*value))
        disabled = true;
    }
  }
  return disabled;
}

std::expected<void, std::string> claude_settings_steps(const AssessmentInputs& inputs,
                                                       const models::ValidatedSelection& selection,
                                                       PreviewReport& report) {
  auto settings = read_claude_settings(inputs.paths);
  if (!settings) return std::unexpected(std::move(settings.error()));
  // A shared empty object stands in for a missing `env`, so the checks below run the same way with
  // or without one.
  static const json::Value NO_ENV = json::Object();
  const json::Value* env_value = settings->find("env");
  const json::Value& env = env_value != nullptr ? *env_value : NO_ENV;

  if (has_unmanaged_compat_env_key(env) || env.as_object().contains("CLAUDE_CODE_EFFORT_LEVEL") ||
      settings->contains("effortLevel"))
    report.warnings.emplace_back(COMPAT_SETTINGS_KEPT);

  // Betas count as off if any source says so: the settings' env, the VS Code variable list (only
  // for the VS Code client), or this process's environment, where a value that is not valid UTF-8
  // counts as unset.
  bool betas_off = false;
  if (const json::Value* flag = env.get("CLAUDE_CODE_DISABLE_EXPERIMENTAL_BETAS"))
    betas_off = is_truthy_setting(*flag);
  if (selection.client == Client::CLAUDE_VSCODE) {
    auto vscode = vscode_disables_betas(inputs.paths, report);
    if (!vscode) return std::unexpected(std::move(vscode.error()));
    betas_off = betas_off || *vscode;
  }
  if (optional_setting_is_truthy(
          environment_text(inputs.environment, "CLAUDE_CODE_DISABLE_EXPERIMENTAL_BETAS")))
    betas_off = true;

  // Stays null unless `permissions.deny` is an array, and denies_tool_search treats null as
  // "nothing denied".
  const json::Array* deny = nullptr;
  if (const json::Value* permissions = settings->find("permissions"))
    if (const json::Value* list = permissions->get("deny")) deny = list->if_array();
  const bool denied = denies_tool_search(deny);
  // Can only turn tool search off, never on. When both causes hold, only the permission warning is
  // added.
  if (betas_off || denied) {
    report.tool_search_enabled = false;
    report.warnings.emplace_back(denied ? PERMISSION_DENIES_TOOL_SEARCH : EXPERIMENTAL_BETAS_OFF);
  }

  // With no detected version both checks are skipped. Example: "2.1.13" disables tool search and
  // also warns about the model menu.
  if (const auto& version = inputs.compatibility.version) {
    if (version_less_than(*version, TOOL_SEARCH_MIN_VERSION)) {
      report.tool_search_enabled = false;
      report.warnings.emplace_back(VERSION_WITHOUT_TOOL_SEARCH);
    }
    if (version_less_than(*version, MODEL_MENU_MIN_VERSION))
      report.warnings.emplace_back(VERSION_WITHOUT_MODEL_MENU);
  }

  // Names keep the environment's order. Empty values and names that are not valid UTF-8 are
  // skipped.
  std::vector<std::string> inherited;
  for (const auto& [name, value] : inputs.environment)
    if (!value.empty() && text::is_valid_utf8(name) && is_provider_or_compat_env_key(name))
      inherited.push_back(name);
  if (!inherited.empty())
    report.warnings.push_back(
        text::fill_template(INHERITED_PROVIDER_VARIABLES, {join(inherited, "、")}));

  // Checked last, so a host-managed provider overrides every blocking reason found earlier.
  if (optional_setting_is_truthy(
          environment_text(inputs.environment, "CLAUDE_CODE_PROVIDER_MANAGED_BY_HOST")))
    report.blocked = std::string(HOST_MANAGED_BLOCKED);
  return {};
}

// Reads the final `tool_search_enabled`, so it must run after every Claude step. The Codex path
// returns before reaching it.
void summary_step(PreviewReport& report) {
  report.summary =
      std::string(report.tool_search_enabled ? SUMMARY_TOOL_SEARCH_ON : SUMMARY_TOOL_SEARCH_OFF);
}

// ---- Codex ----

std::string_view web_search_word(records::WebSearchMode mode) {
  // Any other mode, DISABLED included, gives the "off" word.
  if (mode == records::WebSearchMode::CACHED) return "缓存";
  if (mode == records::WebSearchMode::LIVE) return "实时";
  return "关闭";
}

std::expected<void, std::string> codex_steps(const AssessmentInputs& inputs,
                                             const models::ValidatedSelection& selection,
                                             PreviewReport& report) {
  const std::filesystem::path file =
      storage::path_of_kind(inputs.paths, storage::ConfigFileKind::CODEX_CONFIG);
  auto read = storage::read_client_file(file, inputs.paths.profile_dir);
  if (!read) return std::unexpected(std::move(read.error()));
  // An absent file is passed as nullopt rather than as empty text, and a parse error becomes the
  // failure.
  auto document = patch::with_patch_message(patch::parse_toml_document(
      file, *read ? std::optional<std::string_view>(**read) : std::nullopt));
  if (!document) return std::unexpected(std::move(document.error()));

  // resolve_web_search_mode can refuse the options against this document; that refusal ends the
  // assessment with its message.
  auto web_search = resolve_web_search_mode(selection.options, *document);
  if (!web_search) return std::unexpected(std::move(web_search.error()));
  // The Codex summary is set here and is never replaced, because assess_resolved_selection returns
  // before summary_step for Codex.
  report.summary = text::fill_template(CODEX_SUMMARY, {web_search_word(*web_search)});
  report.details.emplace_back(CODEX_KEY_DETAIL);
  if (*web_search != records::WebSearchMode::DISABLED)
    report.warnings.emplace_back(CODEX_WEB_SEARCH_WARNING);

  // Only a non-blank string `profile` blocks; a table or any other value type is ignored.
  if (const toml::Item* profile = toml::find(document->root, "profile")) {
    const auto* value = std::get_if<toml::Value>(profile);
    const auto* text = value != nullptr ? std::get_if<toml::String>(&value->data) : nullptr;
    if (text != nullptr && !text::is_white_space_only(text->value))
      report.blocked = std::string(CODEX_PROFILE_BLOCKED);
  }
  if (has_model_provider(*document, {"openai", "ollama", "lmstudio"}))
    report.warnings.emplace_back(CODEX_RESERVED_PROVIDERS_WARNING);
  if (has_root_key(*document, {"model_context_window", "model_auto_compact_token_limit",
                               "model_supports_reasoning_summaries", "model_verbosity"}))
    report.warnings.emplace_back(CODEX_GLOBAL_PREFERENCES_WARNING);
  // Added for every Codex selection, after any conditional warnings.
  report.warnings.emplace_back(CODEX_PROJECT_MAY_OVERRIDE);
  return {};
}

}  // namespace

// Which reason blocks is decided by the order of the steps alone: each step that finds one writes
// `report.blocked` over what an earlier step wrote, so the last reason found is the one shown.
// From the one that gives way to every other to the one that wins:
//   1. the installed client as detected (inputs.compatibility.blocked);
//   2. Codex: a custom profile in use (CODEX_PROFILE_BLOCKED);
//      Claude Code and Claude Desktop: a selected route without the chat protocol
//      (UNSUPPORTED_MESSAGES_BLOCKED), then tool search forced on for a route known to lack it
//      (TOOL_SEARCH_FORCED_BLOCKED);
//   3. Claude Code: its provider managed by a host application (HOST_MANAGED_BLOCKED).
std::expected<PreviewReport, std::string> assess_resolved_selection(
    const AssessmentInputs& inputs, const models::ValidatedSelection& selection) {
  PreviewReport report;
  // Compatibility warnings come first and the capability note next, so step warnings always follow
  // them.
  report.warnings = inputs.compatibility.warnings;
  report.blocked = inputs.compatibility.blocked;
  if (selection.capability_note) report.warnings.push_back(*selection.capability_note);

  switch (selection.client) {
    case Client::CODEX:
    case Client::CODEX_DESKTOP:
      if (auto done = codex_steps(inputs, selection, report); !done)
        return std::unexpected(std::move(done.error()));
      // Codex returns here, skipping summary_step, which would overwrite its summary.
      return report;
    case Client::CLAUDE:
    case Client::CLAUDE_VSCODE:
      role_steps(inputs, selection, report);
      tool_search_steps(selection, report);
      if (auto done = claude_settings_steps(inputs, selection, report); !done)
        return std::unexpected(std::move(done.error()));
      break;
    case Client::CLAUDE_DESKTOP:
      // Claude Desktop reads no settings file, so only the route verdict decides tool search.
      tool_search_steps(selection, report);
      report.warnings.emplace_back(DESKTOP_VERSION_UNKNOWN);
      break;
  }
  summary_step(report);
  return report;
}

bool version_less_than(std::string_view version, const std::array<std::uint32_t, 3>& minimum) {
  // Unlike the ranking of two installed extensions, a part that does not read is not taken as 0:
  // a warning that the client is too old needs a version known to be older.
  const auto parts = compatibility::version_numbers(version);
  if (parts.size() != minimum.size()) return false;
  std::array<std::uint32_t, 3> numbers{};
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (!parts[i]) return false;
    numbers[i] = *parts[i];
  }
  // std::array compares lexicographically: {2,1,13} < {2,1,14}, {2,0,999} < {2,1,14}, and {2,1,14}
  // is not less.
  return numbers < minimum;
}

bool is_truthy_setting(const json::Value& value) {
  switch (value.kind()) {
    case json::Kind::BOOLEAN:
      return value.as_bool();
    case json::Kind::UNSIGNED:
      // Only the unsigned integer 1 counts; 2, 0 and every other kind, floats and null included,
      // fall to false.
      return value.as_unsigned() == 1;
    case json::Kind::STRING: {
      // Lowercasing makes "TRUE" and "Yes" match; surrounding spaces are kept, so " yes" fails.
      const std::string lower = text::ascii_lower(value.as_string());
      return lower == "1" || lower == "on" || lower == "yes" || lower == "true";
    }
    default:
      return false;
  }
}

bool optional_setting_is_truthy(const std::optional<std::string>& value) {
  // Wrapping the text as a JSON string sends even "1" through the string branch, not the integer
  // one.
  return value && is_truthy_setting(json::Value(*value));
}

bool denies_tool_search(const json::Array* deny) {
  if (deny == nullptr) return false;
  return std::any_of(deny->begin(), deny->end(), [](const json::Value& rule) {
    // Non-string rules are ignored. "*" counts because it denies every tool, ToolSearch included.
    const std::string* text = rule.if_string();
    return text != nullptr && (*text == "ToolSearch" || *text == "MCPSearch" || *text == "*" ||
                               text->starts_with("ToolSearch("));
  });
}

bool has_unmanaged_compat_env_key(const json::Value& env) {
  const json::Object* object = env.if_object();
  if (object == nullptr) return false;
  return std::any_of(object->begin(), object->end(), [](const json::Object::Member& member) {
    const std::string& name = member.first;
    // The three excluded keys are ones build_claude_env writes itself. Any other listed switch,
    // CLAUDE_CODE_DISABLE_EXPERIMENTAL_BETAS included, counts as unmanaged.
    return is_compat_env_key(name) && name != "ENABLE_TOOL_SEARCH" &&
           name != "CLAUDE_CODE_AUTO_MODE_SERVER" && name != "CLAUDE_CODE_DISABLE_ARTIFACT";
  });
}

std::vector<std::string> unsupported_messages_models(const models::ValidatedSelection& selection) {
  std::vector<std::string> ids;
  for (const std::string& id : selection.selected_models) {
    // Unlike tool_search_verdict, a model without a capability record is not listed here.
    auto route = selection.capabilities.find(id);
    if (route != selection.capabilities.end() &&
        route->second.messages.status == State::UNSUPPORTED)
      ids.push_back(id);
  }
  return ids;
}

bool has_model_provider(const toml::Document& document,
                        const std::vector<std::string_view>& names) {
  const toml::Item* providers = toml::find(document.root, "model_providers");
  if (providers == nullptr) return false;
  const auto holds = [&](auto& table) {
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view name) { return toml::find(table, name) != nullptr; });
  };
  // A regular table and an inline table are both searched; any other value, such as a string,
  // holds no provider.
  if (const auto* table = std::get_if<toml::Table>(providers)) return holds(*table);
  if (const auto* value = std::get_if<toml::Value>(providers))
    if (const auto* inline_table = std::get_if<toml::InlineTable>(&value->data))
      return holds(*inline_table);
  return false;
}

bool has_root_key(const toml::Document& document, const std::vector<std::string_view>& names) {
  return std::any_of(names.begin(), names.end(), [&](std::string_view name) {
    // A key counts whatever its value, an empty string or a table included.
    return toml::find(document.root, name) != nullptr;
  });
}

}  // namespace connector::capabilities
