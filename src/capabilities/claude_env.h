// The environment block that points Claude Code (terminal and VS Code) at the relay, the model
// picked for each Claude role, and the fixed tables of settings and variables an import replaces,
// blanks or only reports. Pure functions of the selection: nothing here reads a file.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

#include "models/validated_selection.h"

namespace connector::capabilities {

// Role name -> model id for "fable", "haiku", "opus", "sonnet" and "subagent", in that (name)
// order. The four model roles always hold an id; "subagent" may hold the empty text.
using ClaudeRoleModels = std::map<std::string, std::string>;

// Variable name -> value, in byte order of the names: 25 entries, 26 when the artifact switch is
// set.
using ClaudeEnvBlock = std::map<std::string, std::string>;

// The variables an import sets to the empty text, in this order.
inline constexpr std::array<std::string_view, 15> BLANKED_ENV_KEYS = {
    "CLAUDE_CODE_USE_BEDROCK",
    "CLAUDE_CODE_USE_VERTEX",
    "CLAUDE_CODE_USE_FOUNDRY",
    "CLAUDE_CODE_USE_GATEWAY",
    "CLAUDE_CODE_USE_MANTLE",
    "CLAUDE_CODE_USE_ANTHROPIC_AWS",
    "CLAUDE_CODE_USE_ANTHROPIC_GOOGLE_CLOUD",
    "ANTHROPIC_API_KEY",
    "ANTHROPIC_MODEL",
    "ANTHROPIC_CUSTOM_HEADERS",
    "ANTHROPIC_SMALL_FAST_MODEL",
    "CLAUDE_CODE_OAUTH_TOKEN",
    "CLAUDE_CODE_OAUTH_REFRESH_TOKEN",
    "CLAUDE_CODE_OAUTH_SCOPES",
    "CLAUDE_CODE_SUBAGENT_MODEL_FORCE",
};

// Top-level keys of Claude Code's settings.json that an import removes (or sets anew).
inline constexpr std::array<std::string_view, 13> REPLACED_SETTINGS_KEYS = {
    "apiKeyHelper",   "apiBaseUrl",          "primaryModel",   "smallFastModel", "apiKey",
    "model",          "fallbackModel",       "modelOverrides", "modelPicker",    "advisorModel",
    "awsAuthRefresh", "awsCredentialExport", "gcpAuthRefresh",
};

// Claude Code's experimental and compatibility switches, in this order.
inline constexpr std::array<std::string_view, 15> COMPAT_ENV_KEYS = {
    "CLAUDE_CODE_DISABLE_EXPERIMENTAL_BETAS",
    "CLAUDE_CODE_DISABLE_ARTIFACT",
    "ENABLE_TOOL_SEARCH",
    "CLAUDE_CODE_DISABLE_THINKING",
    "DISABLE_INTERLEAVED_THINKING",
    "CLAUDE_CODE_ALWAYS_ENABLE_EFFORT",
    "CLAUDE_CODE_EXTRA_BODY",
    "CLAUDE_CODE_ENABLE_FINE_GRAINED_TOOL_STREAMING",
    "CLAUDE_CODE_AUTO_MODE_SERVER",
    "CLAUDE_CODE_MAX_CONTEXT_TOKENS",
    "CLAUDE_CODE_AUTO_COMPACT_WINDOW",
    "CLAUDE_CODE_MAX_OUTPUT_TOKENS",
    "CLAUDE_CODE_DISABLE_1M_CONTEXT",
    "CLAUDE_CODE_DISABLE_UNKNOWN_MODEL_WINDOW_ENFORCEMENT",
    "CLAUDE_CODE_ENABLE_GATEWAY_MODEL_DISCOVERY",
};

// True when the id, with one leading "anthropic/" set aside, begins with `prefix` (exact case).
bool model_matches_role_prefix(std::string_view model_id, std::string_view prefix);

// The model of each role: an explicit choice of the options; otherwise the one selected id that
// begins with "claude-<role>-" (the default model when it is among several, or when there is
// none). The subagent role is never given the default: without a choice it holds "".
ClaudeRoleModels resolve_claude_model_roles(const models::ValidatedSelection& selection);

// The variables written into Claude Code's env (and VS Code's list): the blanked keys, the relay's
// address and key, the fixed switches, the role models and, unless preserved, the artifact switch.
ClaudeEnvBlock build_claude_env(const models::ValidatedSelection& selection,
                                bool tool_search_enabled);

// Variables that route Claude Code to a provider or carry its credentials: names beginning with
// "ANTHROPIC_", "AWS_" or "VERTEX_REGION_", every name of BLANKED_ENV_KEYS, the subagent model,
// Google Cloud's region and credentials, the key helper's lifetime, and "CLAUDE_CODE_SKIP_..._AUTH"
// (CLAUDE_CODE_SKIP_AUTH included).
bool is_provider_env_key(std::string_view name);
bool is_replaced_settings_key(std::string_view name);
bool is_compat_env_key(std::string_view name);
bool is_provider_or_compat_env_key(std::string_view name);

}  // namespace connector::capabilities
