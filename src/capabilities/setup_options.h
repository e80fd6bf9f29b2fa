// The two checks that keep a selection's setup options consistent with the client it targets: the
// options a client reads, and the web-search mode a Codex import writes.
#pragma once

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"
#include "toml/document.h"

namespace connector::capabilities {

// The Claude roles that may be given a model of their own, in this order.
inline constexpr std::array<std::string_view, 5> CLAUDE_ROLE_NAMES = {"haiku", "sonnet", "opus",
                                                                      "fable", "subagent"};

inline constexpr std::string_view ROLE_MODEL_MESSAGE =
    "用途模型必须来自本次已勾选的模型，请重新选择。";
inline constexpr std::string_view CODEX_CLAUDE_OPTIONS_MESSAGE = "Codex 不接受 Claude 专用配置。";
inline constexpr std::string_view WEB_SEARCH_CODEX_ONLY_MESSAGE = "此联网搜索设置仅适用于 Codex。";
inline constexpr std::string_view DESKTOP_CLAUDE_CODE_OPTIONS_MESSAGE =
    "Claude 桌面版不读取 Claude Code 的用途模型与 Artifact 开关。";
inline constexpr std::string_view INVALID_WEB_SEARCH_MESSAGE =
    "原 web_search 配置无效，请选择关闭、缓存或实时搜索后重新导入。";

// Accepts the options when every role is one of CLAUDE_ROLE_NAMES with a selected model, and the
// client reads every option that is set: Codex no Claude options, the Claude editions no web
// search, Claude Desktop no Claude Code options. Messages, the first that applies:
// ROLE_MODEL_MESSAGE, CODEX_CLAUDE_OPTIONS_MESSAGE or WEB_SEARCH_CODEX_ONLY_MESSAGE,
// DESKTOP_CLAUDE_CODE_OPTIONS_MESSAGE.
[[nodiscard]] std::expected<void, std::string> validate_setup_options(
    const records::SetupOptions& options, records::Client client,
    const std::vector<std::string>& selected_models);

// The mode whose name a Codex import writes as the root `web_search` value: DISABLED, CACHED or
// LIVE, never PRESERVE. PRESERVE keeps the current root `web_search` text when it is exactly one of
// "disabled", "cached" and "live", DISABLED when there is none, and refuses anything else with
// INVALID_WEB_SEARCH_MESSAGE. `config` is the current config.toml (an empty document when the file
// is missing).
[[nodiscard]] std::expected<records::WebSearchMode, std::string> resolve_web_search_mode(
    const records::SetupOptions& options, const toml::Document& config);

}  // namespace connector::capabilities
