// Imports of every edition into a temporary home seeded with real users' files: the written files
// equal the committed expected files byte for byte, a second import changes nothing, and a restore
// gives the seeds back. Set CONNECTOR_UPDATE_EXPECTED=1 to rewrite the expected files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "adapter/client_plan.h"
#include "adapter/import_selection.h"
#include "models/model_catalog.h"
#include "restore/restore.h"
#include "support/fake_system.h"
#include "support/test_support.h"
#include "vscode_config/operation_paths.h"

namespace connector::adapter {
namespace {

namespace fs = std::filesystem;
using records::Client;
using records::State;
using storage::ConfigFileKind;

// The expected files are found in the source tree through CONNECTOR_SOURCE_DIR, not relative to
// the working folder.
const fs::path EXPECTED_DIR = fs::path(CONNECTOR_SOURCE_DIR) / "tests/adapter/expected";

// The catalogue discovery generates for the two Codex models.
std::string codex_catalog() {
  json::Object large, mini;
  large.set("id", "gpt-5.5");
  mini.set("id", "gpt-5.4-mini");
  json::Object reply;
  reply.set("data", json::Array{large, mini});
  return *models::build_model_catalog(reply, {"gpt-5.5", "gpt-5.4-mini"});
}

// A corpus file copied, before the import, to the path the given kind has in the temporary home.
struct Seed {
  const char* corpus_file;  // under real-configs
  ConfigFileKind kind;
};

// One suite parameter: name is both the instance name and the folder of expected files, seeds are
// the user's files, and models are selected in the listed order.
struct ImportCase {
  const char* name;
  Client client;
  std::vector<Seed> seeds;
  std::vector<std::string> models;  // the last one is the default
};

// Each client kind appears at least once. The VS Code client has two cases, one seeded with
// Windows line ends, and the desktop client is seeded with two files.
const ImportCase CASES[] = {
    {"claude",
     Client::CLAUDE,
     {{"claude-settings/dotfiles-Divkix-settings.json", ConfigFileKind::CLAUDE_SETTINGS}},
     {"claude-haiku-4-5", "gpt-5", "claude-sonnet-4-6"}},
    {"claude_vscode",
     Client::CLAUDE_VSCODE,
     {{"claude-settings/dotfiles-SystemFiles-settings.json", ConfigFileKind::CLAUDE_SETTINGS},
      {"vscode-settings/dotfiles-L1ttleFlyyy-windows-crlf-settings.json",
       ConfigFileKind::CLAUDE_VSCODE}},
     {"claude-opus-4-5", "claude-sonnet-4-6"}},
    {"claude_vscode_gateway_list",
     Client::CLAUDE_VSCODE,
     {{"claude-settings/anthropic-claude-code-docs-llm-gateway-env.json",
       ConfigFileKind::CLAUDE_SETTINGS},
      {"vscode-settings/anthropic-claude-code-docs-llm-gateway-vscode-settings.json",
       ConfigFileKind::CLAUDE_VSCODE}},
     {"claude-sonnet-4-6"}},
    {"codex",
     Client::CODEX,
     {{"codex-config/dotfiles-Villoh-windows-crlf-config.toml", ConfigFileKind::CODEX_CONFIG}},
     {"gpt-5.4-mini", "gpt-5.5"}},
    {"codex_desktop",
     Client::CODEX_DESKTOP,
     {{"codex-config/dotfiles-LumenYoung-config.toml", ConfigFileKind::CODEX_CONFIG}},
     {"gpt-5.5", "gpt-5.4-mini"}},
    {"claude_desktop",
     Client::CLAUDE_DESKTOP,
     {{"claude-desktop/config_files-booch-claude_desktop_config.json",
       ConfigFileKind::CLAUDE_DESKTOP_CONFIG},
      {"claude-desktop/dotfiles-phatblat-claude-3p-claude_desktop_config.json",
       ConfigFileKind::CLAUDE_THREEP_CONFIG}},
     {"claude-haiku-4-5", "claude-opus-4-5"}},
};

// The key and base URL are the same for every case, so the expected files stay byte for byte
// stable. Codex cases get the catalogue, and the others mark every model as supporting tool
// search.
models::ValidatedSelection selection_for(const ImportCase& c) {
  models::ValidatedSelection selection;
  selection.client = c.client;
  selection.api_key = "sk-relay-0000";
  selection.base_url = "https://relay.example/api";
  selection.selected_models = c.models;
  selection.default_model = c.models.back();
  if (c.client == Client::CODEX || c.client == Client::CODEX_DESKTOP) {
    selection.model_catalog = codex_catalog();
  } else {
    for (const std::string& id : c.models)
      selection.capabilities[id].claude_tool_search.status = State::SUPPORTED;
  }
  // Only the CLAUDE case turns artifact mode off.
  if (c.client == Client::CLAUDE) selection.options.artifact_mode = records::ArtifactMode::DISABLED;
  return selection;
}

// The text with the temporary home folder written as "@HOME@", as the expected files hold it.
std::string with_home_placeholder(std::string text, const fs::path& home) {
  // The temporary home changes from run to run, so every occurrence is replaced before comparing
  // with the committed files.
  const std::string from = home.string();
  for (std::size_t at; (at = text.find(from)) != std::string::npos;)
    text.replace(at, from.size(), "@HOME@");
  return text;
}

class ImportRealConfigs : public ::testing::TestWithParam<ImportCase> {};

TEST_P(ImportRealConfigs, WritesTheExpectedFilesOnce) {
  const auto corpus = test::testdata_dir();
  // Without the shared corpus the test is skipped, not failed.
  if (!corpus) GTEST_SKIP() << "shared testdata not found; set CONNECTOR_TESTDATA";
  const ImportCase& c = GetParam();
  test::TempDir home;
  const storage::ClientPaths paths = storage::default_client_paths(home.path());
  std::map<fs::path, std::string> seeds;
  for (const Seed& seed : c.seeds) {
    const fs::path target = storage::path_of_kind(paths, seed.kind);
    fs::create_directories(target.parent_path());
    seeds[target] = test::read_file(*corpus / "real-configs" / seed.corpus_file);
    // An empty seed fails the case, so a wrong corpus path cannot pass as an import into a blank
    // file.
    ASSERT_FALSE(seeds[target].empty()) << seed.corpus_file;
    test::write_file(target, seeds[target]);
  }
  const models::ValidatedSelection selection = selection_for(c);
  // No client is installed and the environment is empty.
  const platform::SystemPlatform system = test::fake_system_platform({}, home.path());
  auto imported = import_selection(paths, selection, system);
  ASSERT_TRUE(imported.has_value()) << imported.error();
  EXPECT_TRUE(imported->changed);

  // With CONNECTOR_UPDATE_EXPECTED set, the expected folder is wiped and rewritten from this run,
  // so the comparisons below then hold by construction.
  const bool update = std::getenv("CONNECTOR_UPDATE_EXPECTED") != nullptr;
  const fs::path expected_root = EXPECTED_DIR / c.name;
  if (update) fs::remove_all(expected_root);
  std::map<fs::path, std::string> written;
  for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
    // Files directly in the backup folder are left out; every other file in the home, seeds
    // included, must have an expected twin.
    if (!entry.is_regular_file() || entry.path().parent_path() == paths.backup_dir) continue;
    written[entry.path()] = test::read_file(entry.path());
    const fs::path expected = expected_root / entry.path().lexically_relative(home.path());
    const std::string text = with_home_placeholder(written[entry.path()], home.path());
    if (update) {
      fs::create_directories(expected.parent_path());
      test::write_file(expected, text);
    }
    EXPECT_EQ(text, test::read_file(expected)) << expected;
  }
  std::size_t expected_files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(expected_root))
    expected_files += entry.is_regular_file() ? 1 : 0;
  // Counting the expected files catches one the import no longer writes, which the loop above
  // cannot see.
  EXPECT_EQ(written.size(), expected_files);

  // The same import again changes nothing, the backup manifest included.
  const std::string manifest =
      test::read_file(storage::marker_path(paths, c.client, storage::MarkerFile::MANIFEST));
  // The manifest read just above must come back unchanged after this second import.
  auto again = import_selection(paths, selection, system);
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_FALSE(again->changed);
  for (const auto& [file, text] : written) EXPECT_EQ(test::read_file(file), text) << file;
  EXPECT_EQ(test::read_file(storage::marker_path(paths, c.client, storage::MarkerFile::MANIFEST)),
            manifest);

  // A restore gives back the seeds and removes the files the import created.
  const storage::OperationPathsResolver resolve = vscode_config::resolve_operation_paths;
  const records::RestorePoint point = restore::restore_point_for_client(paths, c.client, resolve);
  // An import must leave a restore point; otherwise its error is shown.
  ASSERT_TRUE(point.review_id.has_value()) << point.error.value_or("");
  auto restored = restore::restore_client_config(paths, c.client, *point.review_id, false, resolve);
  ASSERT_TRUE(restored.has_value()) << restored.error();
  for (const auto& [file, text] : written) {
    // Seeded files must hold their seed text again, and files the import created, such as the
    // Codex catalogue, must be gone.
    if (seeds.contains(file)) {
      EXPECT_EQ(test::read_file(file), seeds[file]) << file;
    } else {
      EXPECT_FALSE(fs::exists(file)) << file;
    }
  }
}

// Each instance is named after its case, which is also the name of its expected folder.
INSTANTIATE_TEST_SUITE_P(Editions, ImportRealConfigs, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace connector::adapter
