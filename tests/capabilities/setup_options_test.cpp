// The setup-option checks: which options each client accepts, and the web-search mode to write.
#include "capabilities/setup_options.h"

#include <gtest/gtest.h>

#include "models/selection.h"
#include "toml/parser.h"

namespace connector::capabilities {
namespace {

using records::ArtifactMode;
using records::Client;
using records::WebSearchMode;

// These are the exact error texts validate_setup_options returns. Each case below expects one of
// them or "ok".
const std::string ROLE = "用途模型必须来自本次已勾选的模型，请重新选择。";
const std::string CODEX = "Codex 不接受 Claude 专用配置。";
const std::string WEB_SEARCH = "此联网搜索设置仅适用于 Codex。";
const std::string DESKTOP = "Claude 桌面版不读取 Claude Code 的用途模型与 Artifact 开关。";

// Builds SetupOptions from a role-to-model map, leaving artifact and web-search at PRESERVE unless
// a case passes them. The brace order must match the field order of the aggregate.
records::SetupOptions options(std::map<std::string, std::string> roles,
                              ArtifactMode artifact = ArtifactMode::PRESERVE,
                              WebSearchMode web_search = WebSearchMode::PRESERVE) {
  return {std::move(roles), artifact, web_search};
}

TEST(ValidateSetupOptions, EachClientAcceptsWhatItReads) {
  const std::vector<std::string> selected = {"gpt-5", "claude-x"};
  struct Case {
    const char* name;
    Client client;
    records::SetupOptions options;
    std::string expected;
  };
  // Cases that break two rules at once show the order of the checks. An unselected role model
  // reports ROLE even for CODEX, ahead of the CODEX complaint. On CLAUDE_DESKTOP, LIVE search
  // reports WEB_SEARCH before the artifact refusal. Role names match only in lower case, and
  // "default" is not a role.
  const Case cases[] = {
      {"claude_subagent_and_artifact", Client::CLAUDE,
       options({{"subagent", "claude-x"}}, ArtifactMode::DISABLED), "ok"},
      {"vscode_every_role", Client::CLAUDE_VSCODE,
       options({{"haiku", "gpt-5"},
                {"sonnet", "gpt-5"},
                {"opus", "gpt-5"},
                {"fable", "gpt-5"},
                {"subagent", "gpt-5"}},
               ArtifactMode::ENABLED),
       "ok"},
      {"role_in_capitals", Client::CLAUDE, options({{"Haiku", "gpt-5"}}), ROLE},
      {"unknown_role", Client::CLAUDE, options({{"default", "gpt-5"}}), ROLE},
      {"role_model_not_selected", Client::CLAUDE, options({{"opus", "gpt-4o"}}), ROLE},
      {"codex_role_not_selected_first", Client::CODEX, options({{"haiku", "gpt-4o"}}), ROLE},
      {"codex_selected_role", Client::CODEX, options({{"haiku", "gpt-5"}}), CODEX},
      {"codex_artifact", Client::CODEX_DESKTOP, options({}, ArtifactMode::ENABLED), CODEX},
      {"codex_desktop_live_search", Client::CODEX_DESKTOP,
       options({}, ArtifactMode::PRESERVE, WebSearchMode::LIVE), "ok"},
      {"claude_cached_search", Client::CLAUDE,
       options({}, ArtifactMode::PRESERVE, WebSearchMode::CACHED), WEB_SEARCH},
      {"desktop_search_before_artifact", Client::CLAUDE_DESKTOP,
       options({}, ArtifactMode::ENABLED, WebSearchMode::LIVE), WEB_SEARCH},
      {"desktop_artifact", Client::CLAUDE_DESKTOP, options({}, ArtifactMode::ENABLED), DESKTOP},
      {"desktop_role", Client::CLAUDE_DESKTOP, options({{"sonnet", "gpt-5"}}), DESKTOP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = validate_setup_options(c.options, c.client, selected);
    // A success maps to the literal "ok", so success and every error text can be compared through
    // one string field.
    EXPECT_EQ(result ? std::string("ok") : result.error(), c.expected);
  }
  // Empty options must pass for every entry in ALL_CLIENTS, so a new client whose rules reject the
  // defaults fails here.
  for (Client client : records::ALL_CLIENTS) {
    SCOPED_TRACE(records::client_name(client));
    EXPECT_TRUE(validate_setup_options({}, client, selected).has_value());
  }
}

TEST(ValidateSetupOptions, CheckedOnlyAfterTheModelChecksOfASelection) {
  models::DiscoverySession session;
  session.discovery_id = "1-1";
  session.models = {{"gpt-5", "gpt-5"}, {"gpt-4o", "gpt-4o"}};
  session.client = Client::CLAUDE_DESKTOP;
  session.created = std::chrono::steady_clock::now();
  records::SelectionInput input;
  input.discovery_id = "1-1";
  input.selected_models = {"gpt-5"};
  // The default model is not among the selected models, so prepare_selection's own model check
  // fails first, although the haiku role would also be refused for CLAUDE_DESKTOP.
  input.default_model = "gpt-4o";
  input.options.claude_models["haiku"] = "gpt-5";
  auto prepare = [&] {
    // validate_setup_options is passed as the callback prepare_selection runs. The two
    // expectations show it is reached only once the model checks pass.
    auto result = models::prepare_selection(session, input, validate_setup_options);
    return result ? std::string("ok") : result.error();
  };
  EXPECT_EQ(prepare(), "请从已勾选模型中指定一个默认模型。");
  input.default_model = "gpt-5";
  // With a selected default, the remaining fault is the haiku role, which CLAUDE_DESKTOP does not
  // read.
  EXPECT_EQ(prepare(), DESKTOP);
}

TEST(ResolveWebSearchMode, PreserveReadsTheRootKeyOnly) {
  const std::string invalid = "原 web_search 配置无效，请选择关闭、缓存或实时搜索后重新导入。";
  struct Case {
    const char* name;
    WebSearchMode mode;
    const char* config;
    std::string expected;
  };
  // A chosen mode (CACHED, DISABLED or LIVE) is returned without reading the file, even when its
  // web_search value is invalid. PRESERVE reads only a root web_search string that is exactly a
  // mode name, in basic or literal quotes. A missing root key gives disabled, and so does a key
  // inside another table. Other case, padding, empty text, a boolean, a table or a dotted key
  // gives the invalid text.
  const Case cases[] = {
      {"chosen_mode_ignores_file", WebSearchMode::CACHED, "web_search = 3\n", "cached"},
      {"disabled", WebSearchMode::DISABLED, "", "disabled"},
      {"live", WebSearchMode::LIVE, "", "live"},
      {"preserve_live", WebSearchMode::PRESERVE, "web_search = \"live\"\n", "live"},
      {"preserve_literal_cached", WebSearchMode::PRESERVE, "web_search = 'cached'\n", "cached"},
      {"preserve_without_key", WebSearchMode::PRESERVE, "model = \"gpt-5\"\n", "disabled"},
      {"preserve_empty_file", WebSearchMode::PRESERVE, "", "disabled"},
      {"key_inside_a_table_ignored", WebSearchMode::PRESERVE, "[tools]\nweb_search = true\n",
       "disabled"},
      {"other_case", WebSearchMode::PRESERVE, "web_search = \"Live\"\n", invalid},
      {"empty_text", WebSearchMode::PRESERVE, "web_search = \"\"\n", invalid},
      {"padded_text", WebSearchMode::PRESERVE, "web_search = \" live\"\n", invalid},
      {"boolean", WebSearchMode::PRESERVE, "web_search = true\n", invalid},
      {"table", WebSearchMode::PRESERVE, "[web_search]\nmode = \"live\"\n", invalid},
      {"dotted_key", WebSearchMode::PRESERVE, "web_search.mode = \"live\"\n", invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto document = toml::parse_document(c.config);
    // Every config here must parse, so a failure points at resolve_web_search_mode rather than the
    // TOML parser.
    ASSERT_TRUE(document.has_value());
    auto result = resolve_web_search_mode(options({}, ArtifactMode::PRESERVE, c.mode), *document);
    EXPECT_EQ(result ? std::string(records::web_search_mode_name(*result)) : result.error(),
              c.expected);
  }
}

}  // namespace
}  // namespace connector::capabilities
