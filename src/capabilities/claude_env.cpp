/*
 * Maps a validated selection to the model for each Claude role and to the env block an import
 * writes, and sorts variable names by the fixed tables of the header. resolve_claude_model_roles
 * feeds both build_claude_env and the preview report's role details, so both show the same choice.
 */
#include "capabilities/claude_env.h"

#include <algorithm>
#include <vector>

#include "text/ascii.h"

namespace connector::capabilities {

namespace {

// Removed once only: "anthropic/anthropic/claude-x" keeps its second prefix.
constexpr std::string_view ANTHROPIC_PREFIX = "anthropic/";

// The roles that always get a model, in the order they are resolved.
constexpr std::array<std::string_view, 4> MODEL_ROLES = {"haiku", "sonnet", "opus", "fable"};
constexpr std::string_view SUBAGENT_ROLE = "subagent";

// Provider variables that an import does not blank and no prefix covers.
constexpr std::array<std::string_view, 4> OTHER_PROVIDER_KEYS = {
    "CLAUDE_CODE_SUBAGENT_MODEL",
    "CLOUD_ML_REGION",
    "GOOGLE_APPLICATION_CREDENTIALS",
    "CLAUDE_CODE_API_KEY_HELPER_TTL_MS",
};

// Linear search, which is enough for these fixed tables of a few entries.
template <std::size_t N>
bool is_listed(const std::array<std::string_view, N>& table, std::string_view name) {
  return std::find(table.begin(), table.end(), name) != table.end();
}

}  // namespace

bool model_matches_role_prefix(std::string_view model_id, std::string_view prefix) {
  if (model_id.starts_with(ANTHROPIC_PREFIX)) model_id.remove_prefix(ANTHROPIC_PREFIX.size());
  return model_id.starts_with(prefix);
}

ClaudeRoleModels resolve_claude_model_roles(const models::ValidatedSelection& selection) {
  const auto& chosen = selection.options.claude_models;
  ClaudeRoleModels roles;
  for (std::string_view role : MODEL_ROLES) {
    std::string key(role);
    if (auto it = chosen.find(key); it != chosen.end()) {
      roles[key] = it->second;
      continue;
    }
    // Example: role "opus" gives the prefix "claude-opus-", matched case-sensitively.
    const std::string prefix = "claude-" + key + "-";
    std::vector<const std::string*> candidates;
    bool default_is_candidate = false;
    for (const std::string& id : selection.selected_models) {
      if (!model_matches_role_prefix(id, prefix)) continue;
      candidates.push_back(&id);
      if (id == selection.default_model) default_is_candidate = true;
    }
    // Example: with one id "claude-haiku-4-5" selected, haiku gets that id. With two haiku ids, or
    // when the default itself matches, haiku gets the default model.
    roles[key] = !default_is_candidate && candidates.size() == 1 ? *candidates.front()
                                                                 : selection.default_model;
  }
  const auto subagent = chosen.find(std::string(SUBAGENT_ROLE));
  // The subagent role never falls back to the default; without an explicit choice it stays empty.
  roles[std::string(SUBAGENT_ROLE)] = subagent != chosen.end() ? subagent->second : std::string();
  return roles;
}

ClaudeEnvBlock build_claude_env(const models::ValidatedSelection& selection,
                                bool tool_search_enabled) {
  ClaudeEnvBlock env;
  // The 15 blanked keys, 5 fixed entries and 5 role entries give 25 names; none overlap, so no
  // assignment below overwrites a blank.
  for (std::string_view name : BLANKED_ENV_KEYS) env.emplace(name, "");
  env["ANTHROPIC_BASE_URL"] = selection.base_url;
  env["ANTHROPIC_AUTH_TOKEN"] = selection.api_key;
  env["CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"] = "1";
  env["CLAUDE_CODE_AUTO_MODE_SERVER"] = "0";
  env["ENABLE_TOOL_SEARCH"] = tool_search_enabled ? "true" : "false";
  // The subagent entry is written even when empty, so the import sets that variable to empty text.
  for (const auto& [role, model] : resolve_claude_model_roles(selection)) {
    const std::string name = role == SUBAGENT_ROLE
                                 ? std::string("CLAUDE_CODE_SUBAGENT_MODEL")
                                 : "ANTHROPIC_DEFAULT_" + text::ascii_upper(role) + "_MODEL";
    env[name] = model;
  }
  switch (selection.options.artifact_mode) {
    case records::ArtifactMode::DISABLED:
      env["CLAUDE_CODE_DISABLE_ARTIFACT"] = "1";
      break;
    case records::ArtifactMode::ENABLED:
      env["CLAUDE_CODE_DISABLE_ARTIFACT"] = "0";
      break;
    // Preserve adds no artifact entry, leaving the block at 25 names.
    case records::ArtifactMode::PRESERVE:
      break;
  }
  return env;
}

bool is_provider_env_key(std::string_view name) {
  if (name.starts_with("ANTHROPIC_") || name.starts_with("AWS_") ||
      name.starts_with("VERTEX_REGION_"))
    return true;
  // Every blanked variable is a provider's.
  if (is_listed(BLANKED_ENV_KEYS, name) || is_listed(OTHER_PROVIDER_KEYS, name)) return true;
  // The prefix's last underscore may be the suffix's first: CLAUDE_CODE_SKIP_AUTH belongs.
  return name.starts_with("CLAUDE_CODE_SKIP_") && name.ends_with("_AUTH");
}

bool is_replaced_settings_key(std::string_view name) {
  return is_listed(REPLACED_SETTINGS_KEYS, name);
}

bool is_compat_env_key(std::string_view name) { return is_listed(COMPAT_ENV_KEYS, name); }

// The assessment uses this test to list variables inherited from the process that an import may
// conflict with.
bool is_provider_or_compat_env_key(std::string_view name) {
  return is_provider_env_key(name) || is_compat_env_key(name);
}

}  // namespace connector::capabilities
