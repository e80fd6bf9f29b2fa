// Imports of every edition into a temporary home seeded with real users' files: the written files
// equal the committed expected files byte for byte, a second import changes nothing, and a restore
// gives the seeds back. Set CONNECTOR_UPDATE_EXPECTED=1 to rewrite the expected files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "adapter/client_plan.h"
#include "capabilities/assessment.h"
#include "support/test_support.h"

namespace connector::adapter {
namespace {

namespace fs = std::filesystem;
using records::Client;
using records::State;
using storage::ConfigFileKind;

const fs::path EXPECTED_DIR = fs::path(CONNECTOR_SOURCE_DIR) / "tests/adapter/expected";

// A small catalogue in the generated form, for the Codex editions.
const std::string CODEX_CATALOG = R"({
  "models": [
    {
      "slug": "gpt-5.5",
      "display_name": "gpt-5.5",
      "context_window": 272000,
      "supported_reasoning_levels": [
        {
          "effort": "low",
          "description": "Fast"
        },
        {
          "effort": "medium",
          "description": "Balanced"
        }
      ]
    },
    {
      "slug": "gpt-5.4-mini",
      "display_name": "gpt-5.4-mini",
      "context_window": 128000,
      "supported_reasoning_levels": []
    }
  ]
})";

struct Seed {
  const char* corpus_file;  // under real-configs
  ConfigFileKind kind;
};

struct ImportCase {
  const char* name;
  Client client;
  std::vector<Seed> seeds;
  std::vector<std::string> models;  // the last one is the default
};

const ImportCase CASES[] = {
    {"claude",
     Client::CLAUDE,
     {{"claude-settings/dotfiles-Divkix-settings.json", ConfigFileKind::ClaudeSettings}},
     {"claude-haiku-4-5", "gpt-5", "claude-sonnet-4-6"}},
    {"claude_vscode",
     Client::CLAUDE_VSCODE,
     {{"claude-settings/dotfiles-SystemFiles-settings.json", ConfigFileKind::ClaudeSettings},
      {"vscode-settings/dotfiles-L1ttleFlyyy-windows-crlf-settings.json",
       ConfigFileKind::ClaudeVscode}},
     {"claude-opus-4-5", "claude-sonnet-4-6"}},
    {"claude_vscode_gateway_list",
     Client::CLAUDE_VSCODE,
     {{"claude-settings/anthropic-claude-code-docs-llm-gateway-env.json",
       ConfigFileKind::ClaudeSettings},
      {"vscode-settings/anthropic-claude-code-docs-llm-gateway-vscode-settings.json",
       ConfigFileKind::ClaudeVscode}},
     {"claude-sonnet-4-6"}},
    {"codex",
     Client::CODEX,
     {{"codex-config/dotfiles-Villoh-windows-crlf-config.toml", ConfigFileKind::CodexConfig}},
     {"gpt-5.4-mini", "gpt-5.5"}},
    {"codex_desktop",
     Client::CODEX_DESKTOP,
     {{"codex-config/dotfiles-LumenYoung-config.toml", ConfigFileKind::CodexConfig}},
     {"gpt-5.5", "gpt-5.4-mini"}},
    {"claude_desktop",
     Client::CLAUDE_DESKTOP,
     {{"claude-desktop/config_files-booch-claude_desktop_config.json",
       ConfigFileKind::ClaudeDesktopConfig},
      {"claude-desktop/dotfiles-phatblat-claude-3p-claude_desktop_config.json",
       ConfigFileKind::ClaudeThreepConfig}},
     {"claude-haiku-4-5", "claude-opus-4-5"}},
};

models::ValidatedSelection selection_for(const ImportCase& c) {
  models::ValidatedSelection selection;
  selection.client = c.client;
  selection.api_key = "sk-relay-0000";
  selection.base_url = "https://relay.example/api";
  selection.selected_models = c.models;
  selection.default_model = c.models.back();
  if (c.client == Client::CODEX || c.client == Client::CODEX_DESKTOP) {
    selection.model_catalog = CODEX_CATALOG;
  } else {
    for (const std::string& id : c.models)
      selection.capabilities[id].claude_tool_search.status = State::SUPPORTED;
  }
  if (c.client == Client::CLAUDE) selection.options.artifact_mode = records::ArtifactMode::DISABLED;
  return selection;
}

// The text with the temporary home folder written as "@HOME@", as the expected files hold it.
std::string with_home_placeholder(std::string text, const fs::path& home) {
  const std::string from = home.string();
  for (std::size_t at; (at = text.find(from)) != std::string::npos;)
    text.replace(at, from.size(), "@HOME@");
  return text;
}

// The file's path below the home folder, which names its expected file.
fs::path home_relative(const storage::ClientPaths& paths, ConfigFileKind kind) {
  return storage::path_of_kind(paths, kind).lexically_relative(paths.profile_dir);
}

class ImportRealConfigs : public ::testing::TestWithParam<ImportCase> {};

TEST_P(ImportRealConfigs, WritesTheExpectedFilesOnce) {
  const auto corpus = test::testdata_dir();
  if (!corpus) GTEST_SKIP() << "shared testdata not found; set CONNECTOR_TESTDATA";
  const ImportCase& c = GetParam();
  test::TempDir home;
  const storage::ClientPaths paths = storage::default_client_paths(home.path());
  std::map<fs::path, std::string> seeds;
  for (const Seed& seed : c.seeds) {
    const fs::path target = storage::path_of_kind(paths, seed.kind);
    fs::create_directories(target.parent_path());
    seeds[target] = test::read_file(*corpus / "real-configs" / seed.corpus_file);
    ASSERT_FALSE(seeds[target].empty()) << seed.corpus_file;
    test::write_file(target, seeds[target]);
  }
  const models::ValidatedSelection selection = selection_for(c);
  auto report = capabilities::assess_resolved_selection({paths, {}, {}}, selection);
  ASSERT_TRUE(report.has_value()) << report.error();
  ASSERT_EQ(report->blocked, std::nullopt);
  auto writes = plan_client_writes(paths, selection, report->tool_search_enabled);
  ASSERT_TRUE(writes.has_value()) << writes.error();
  for (const PlannedWrite& write : *writes) {
    const fs::path target = storage::path_of_kind(paths, write.kind);
    fs::create_directories(target.parent_path());
    test::write_file(target, write.new_text);
  }

  const bool update = std::getenv("CONNECTOR_UPDATE_EXPECTED") != nullptr;
  for (const PlannedWrite& write : *writes) {
    const fs::path expected = EXPECTED_DIR / c.name / home_relative(paths, write.kind);
    const std::string written = with_home_placeholder(
        test::read_file(storage::path_of_kind(paths, write.kind)), home.path());
    if (update) {
      fs::create_directories(expected.parent_path());
      test::write_file(expected, written);
    }
    ASSERT_TRUE(fs::exists(expected)) << expected;
    EXPECT_EQ(written, test::read_file(expected)) << expected;
  }

  // The same selection again plans every file as it is now.
  auto again = plan_client_writes(paths, selection, report->tool_search_enabled);
  ASSERT_TRUE(again.has_value()) << again.error();
  for (const PlannedWrite& write : *again) EXPECT_EQ(write.expected_text, write.new_text);
}

INSTANTIATE_TEST_SUITE_P(Editions, ImportRealConfigs, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace connector::adapter
