// The role rule, the environment block and the key tables of Claude Code.
#include "capabilities/claude_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace connector::capabilities {
namespace {

// Leaves the client and options at their defaults; tests set `options.claude_models` when they
// need explicit choices.
models::ValidatedSelection selection_of(std::vector<std::string> ids, std::string default_model) {
  models::ValidatedSelection selection;
  selection.api_key = "sk-relay";
  selection.base_url = "https://relay.example";
  selection.selected_models = std::move(ids);
  selection.default_model = std::move(default_model);
  return selection;
}

TEST(ResolveClaudeModelRoles, PicksTheOneCandidateOrTheDefault) {
  struct Case {
    const char* name;
    std::vector<std::string> ids;
    std::string default_model;
    std::map<std::string, std::string> chosen;
    ClaudeRoleModels expected;
  };
  // A role takes an id as its candidate only if it is lowercase "claude-<role>-…", optionally
  // behind one "anthropic/" prefix that is kept. A single candidate fills the role; none or
  // several fall back to the default. The subagent stays empty unless chosen.
  const Case cases[] = {
      {"two sonnet candidates and none for the rest give the default",
       {"claude-sonnet-4-5", "claude-sonnet-4-6", "gpt-5"},
       "gpt-5",
       {},
       {{"fable", "gpt-5"},
        {"haiku", "gpt-5"},
        {"opus", "gpt-5"},
        {"sonnet", "gpt-5"},
        {"subagent", ""}}},
      {"one candidate keeps its anthropic prefix",
       {"anthropic/claude-haiku-4-5", "gpt-5"},
       "gpt-5",
       {},
       {{"fable", "gpt-5"},
        {"haiku", "anthropic/claude-haiku-4-5"},
        {"opus", "gpt-5"},
        {"sonnet", "gpt-5"},
        {"subagent", ""}}},
      {"the default wins among two candidates",
       {"claude-opus-4-1", "claude-opus-4-5"},
       "claude-opus-4-5",
       {},
       {{"fable", "claude-opus-4-5"},
        {"haiku", "claude-opus-4-5"},
        {"opus", "claude-opus-4-5"},
        {"sonnet", "claude-opus-4-5"},
        {"subagent", ""}}},
      {"letter case, a missing hyphen and a doubled prefix are no candidates",
       {"Claude-Opus-4", "claude-opus", "anthropic/anthropic/claude-opus-4", "gpt-5"},
       "gpt-5",
       {},
       {{"fable", "gpt-5"},
        {"haiku", "gpt-5"},
        {"opus", "gpt-5"},
        {"sonnet", "gpt-5"},
        {"subagent", ""}}},
      {"an explicit choice wins over the one candidate; the subagent keeps its choice",
       {"claude-sonnet-4-5", "gpt-5", "claude-fable-1"},
       "claude-fable-1",
       {{"sonnet", "gpt-5"}, {"subagent", "claude-sonnet-4-5"}},
       {{"fable", "claude-fable-1"},
        {"haiku", "claude-fable-1"},
        {"opus", "claude-fable-1"},
        {"sonnet", "gpt-5"},
        {"subagent", "claude-sonnet-4-5"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto selection = selection_of(c.ids, c.default_model);
    selection.options.claude_models = c.chosen;
    EXPECT_EQ(resolve_claude_model_roles(selection), c.expected);
  }
}

TEST(BuildClaudeEnv, HoldsTheWholeBlockInNameOrder) {
  auto selection = selection_of({"claude-haiku-4-5", "claude-sonnet-4-6", "gpt-5"}, "gpt-5");
  selection.options.artifact_mode = records::ArtifactMode::DISABLED;
  // The key goes to ANTHROPIC_AUTH_TOKEN, while ANTHROPIC_API_KEY, the OAuth values and the other
  // provider switches are set to empty, which clears stale values. The roles come from
  // resolve_claude_model_roles, and DISABLED artifact mode writes "1".
  const ClaudeEnvBlock expected = {
      {"ANTHROPIC_API_KEY", ""},
      {"ANTHROPIC_AUTH_TOKEN", "sk-relay"},
      {"ANTHROPIC_BASE_URL", "https://relay.example"},
      {"ANTHROPIC_CUSTOM_HEADERS", ""},
      {"ANTHROPIC_DEFAULT_FABLE_MODEL", "gpt-5"},
      {"ANTHROPIC_DEFAULT_HAIKU_MODEL", "claude-haiku-4-5"},
      {"ANTHROPIC_DEFAULT_OPUS_MODEL", "gpt-5"},
      {"ANTHROPIC_DEFAULT_SONNET_MODEL", "claude-sonnet-4-6"},
      {"ANTHROPIC_MODEL", ""},
      {"ANTHROPIC_SMALL_FAST_MODEL", ""},
      {"CLAUDE_CODE_AUTO_MODE_SERVER", "0"},
      {"CLAUDE_CODE_DISABLE_ARTIFACT", "1"},
      {"CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1"},
      {"CLAUDE_CODE_OAUTH_REFRESH_TOKEN", ""},
      {"CLAUDE_CODE_OAUTH_SCOPES", ""},
      {"CLAUDE_CODE_OAUTH_TOKEN", ""},
      {"CLAUDE_CODE_SUBAGENT_MODEL", ""},
      {"CLAUDE_CODE_SUBAGENT_MODEL_FORCE", ""},
      {"CLAUDE_CODE_USE_ANTHROPIC_AWS", ""},
      {"CLAUDE_CODE_USE_ANTHROPIC_GOOGLE_CLOUD", ""},
      {"CLAUDE_CODE_USE_BEDROCK", ""},
      {"CLAUDE_CODE_USE_FOUNDRY", ""},
      {"CLAUDE_CODE_USE_GATEWAY", ""},
      {"CLAUDE_CODE_USE_MANTLE", ""},
      {"CLAUDE_CODE_USE_VERTEX", ""},
      {"ENABLE_TOOL_SEARCH", "true"},
  };
  // The second argument sets ENABLE_TOOL_SEARCH: true gives "true".
  const ClaudeEnvBlock env = build_claude_env(selection, true);
  EXPECT_EQ(env, expected);

  // Every name of the block but the four switches routes to a provider.
  for (const auto& [name, value] : env) {
    const bool switch_key =
        name == "CLAUDE_CODE_AUTO_MODE_SERVER" || name == "CLAUDE_CODE_DISABLE_ARTIFACT" ||
        name == "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC" || name == "ENABLE_TOOL_SEARCH";
    EXPECT_EQ(is_provider_env_key(name), !switch_key) << name;
  }
}

TEST(BuildClaudeEnv, ArtifactModeAndToolSearchChangeOnlyTheirEntries) {
  auto selection = selection_of({"gpt-5"}, "gpt-5");
  // Under the selection's default artifact mode, the artifact key is left out entirely, giving 25
  // entries instead of 26.
  const ClaudeEnvBlock preserved = build_claude_env(selection, true);
  EXPECT_EQ(preserved.size(), 25u);
  EXPECT_FALSE(preserved.contains("CLAUDE_CODE_DISABLE_ARTIFACT"));

  selection.options.artifact_mode = records::ArtifactMode::ENABLED;
  ClaudeEnvBlock enabled = build_claude_env(selection, false);
  EXPECT_EQ(enabled.size(), 26u);
  EXPECT_EQ(enabled.at("CLAUDE_CODE_DISABLE_ARTIFACT"), "0");
  EXPECT_EQ(enabled.at("ENABLE_TOOL_SEARCH"), "false");
  // After undoing the two changes, the blocks are equal, which shows that the artifact mode and
  // the tool-search flag touch no other entry.
  enabled.erase("CLAUDE_CODE_DISABLE_ARTIFACT");
  enabled["ENABLE_TOOL_SEARCH"] = "true";
  EXPECT_EQ(enabled, preserved);
}

TEST(KeyTables, ClassifyNamesExactly) {
  struct Case {
    const char* name;
    bool provider;
    bool compat;
  };
  // Classification is exact and case-sensitive: the bare prefix CLAUDE_CODE_SKIP_ and the
  // lowercase base URL do not match. ENABLE_TOOL_SEARCH is a compatibility key but not a provider
  // key, and the effort level is neither.
  const Case cases[] = {
      {"CLAUDE_CODE_SKIP_BEDROCK_AUTH", true, false},
      {"CLAUDE_CODE_SKIP_AUTH", true, false},
      {"CLAUDE_CODE_SKIP_", false, false},
      {"anthropic_base_url", false, false},
      {"CLAUDE_CODE_USE_OPENAI", false, false},
      {"AWS_PROFILE", true, false},
      {"VERTEX_REGION_CLAUDE_4", true, false},
      {"CLOUD_ML_REGION", true, false},
      {"GOOGLE_APPLICATION_CREDENTIALS", true, false},
      {"CLAUDE_CODE_API_KEY_HELPER_TTL_MS", true, false},
      {"ENABLE_TOOL_SEARCH", false, true},
      {"CLAUDE_CODE_ENABLE_GATEWAY_MODEL_DISCOVERY", false, true},
      {"CLAUDE_CODE_EFFORT_LEVEL", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_provider_env_key(c.name), c.provider);
    EXPECT_EQ(is_compat_env_key(c.name), c.compat);
    EXPECT_EQ(is_provider_or_compat_env_key(c.name), c.provider || c.compat);
  }
  // Replaced settings keys are matched case-sensitively, so `Model` does not count, and
  // `availableModels` is left untouched.
  EXPECT_TRUE(is_replaced_settings_key("gcpAuthRefresh"));
  EXPECT_TRUE(is_replaced_settings_key("modelPicker"));
  EXPECT_FALSE(is_replaced_settings_key("availableModels"));
  EXPECT_FALSE(is_replaced_settings_key("Model"));
}

}  // namespace
}  // namespace connector::capabilities
