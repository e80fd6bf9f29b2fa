// The check between planning and writing: every planned text must read back, with its file's own
// reader, holding the values the plan put into it; otherwise the import writes nothing.
#include "adapter/plan_check.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "adapter/import_selection.h"
#include "models/model_catalog.h"
#include "support/fake_system.h"
#include "support/test_support.h"

namespace connector::adapter {
namespace {

namespace fs = std::filesystem;
using records::Client;
using records::State;
using storage::ConfigFileKind;
using Planned = std::vector<patch::PathValue<json::Value>>;

// The refusal names the file whose planned text failed to read back.
std::string refusal_for(const fs::path& file) {
  return file.string() + " 的新内容读回校验失败，未写入任何文件。请检查该文件的格式后重试。";
}

TEST(CheckPlannedWrites, ReadsEachTextWithItsFilesReader) {
  test::TempDir dir;
  const storage::ClientPaths paths = storage::default_client_paths(dir.path());
  json::Object provider;
  provider.set("name", "p");
  provider.set("requires_openai_auth", false);
  // text is the planned new text of the second write, planned lists the path-value pairs it must
  // hold, and holds says whether the check passes.
  struct Case {
    const char* name;
    ConfigFileKind kind;
    std::string text;
    Planned planned;
    bool holds;
  };
  // Each kind is read with its own reader. Plain JSON takes a leading byte-order mark but no
  // comments; JSONC takes comments and trailing commas; TOML tables compare whole, so an extra key
  // fails. Catalogue paths name a model slug, and every catalogue entry needs a slug even when
  // nothing is planned.
  const Case cases[] = {
      {"json",
       ConfigFileKind::CLAUDE_SETTINGS,
       "\xEF\xBB\xBF{\"env\": {\"A\": \"1\"}}",
       {{{"env", "A"}, "1"}},
       true},
      {"json cut short", ConfigFileKind::CLAUDE_SETTINGS, "{\"env\": {\"A\": \"1\"}", {}, false},
      {"json with another value",
       ConfigFileKind::CLAUDE_SETTINGS,
       "{\"env\": {\"A\": \"2\"}}",
       {{{"env", "A"}, "1"}},
       false},
      {"json without the key",
       ConfigFileKind::CLAUDE_DESKTOP_PROFILE,
       "{}",
       {{{"toolSearchEnabled"}, false}},
       false},
      {"json that is not an object", ConfigFileKind::CLAUDE_DESKTOP_META, "[]", {}, false},
      {"json takes no comments",
       ConfigFileKind::CLAUDE_THREEP_CONFIG,
       "{\"deploymentMode\": \"3p\" // on\n}",
       {{{"deploymentMode"}, "3p"}},
       false},
      {"jsonc with comments and trailing commas",
       ConfigFileKind::CLAUDE_VSCODE,
       "\xEF\xBB\xBF{\n  // mine\n  \"claudeCode.disableLoginPrompt\": true,\n}",
       {{{"claudeCode.disableLoginPrompt"}, true}},
       true},
      {"jsonc with a comma missing and one too many",
       ConfigFileKind::CLAUDE_VSCODE,
       "{\"a\": 1\n  \"claudeCode.disableLoginPrompt\": true,\n,}",
       {{{"claudeCode.disableLoginPrompt"}, true}},
       false},
      {"toml",
       ConfigFileKind::CODEX_CONFIG,
       "model = \"m\"\n[model_providers.p]\nname = \"p\"\nrequires_openai_auth = false\n",
       {{{"model"}, "m"}, {{"model_providers", "p"}, provider}},
       true},
      {"toml with a date elsewhere",
       ConfigFileKind::CODEX_CONFIG,
       "model = \"m\"\nsince = 2026-01-02\n[model_providers]\np = { name = \"p\", "
       "requires_openai_auth = false }\n",
       {{{"model"}, "m"}, {{"model_providers", "p"}, provider}},
       true},
      {"toml with a key twice",
       ConfigFileKind::CODEX_CONFIG,
       "model = \"m\"\nmodel = \"m\"\n",
       {{{"model"}, "m"}},
       false},
      {"toml table with a key more",
       ConfigFileKind::CODEX_CONFIG,
       "[model_providers.p]\nname = \"p\"\nrequires_openai_auth = false\nx = 1\n",
       {{{"model_providers", "p"}, provider}},
       false},
      {"catalogue",
       ConfigFileKind::CODEX_CATALOG,
       "{\"models\": [{\"slug\": \"a\"}, {\"slug\": \"b\"}]}",
       {{{"b", "slug"}, "b"}},
       true},
      {"catalogue without a model",
       ConfigFileKind::CODEX_CATALOG,
       "{\"models\": [{\"slug\": \"a\"}]}",
       {{{"b", "slug"}, "b"}},
       false},
      {"catalogue entry without a slug",
       ConfigFileKind::CODEX_CATALOG,
       "{\"models\": [{\"slug\": \"a\"}, {}]}",
       {},
       false},
      {"catalogue without a list", ConfigFileKind::CODEX_CATALOG, "{\"models\": {}}", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first write is a valid empty object with nothing planned, so any failure comes from the
    // case's text and must name that file.
    auto checked =
        check_planned_writes(paths, {{"{}", std::nullopt, ConfigFileKind::CLAUDE_SETTINGS},
                                     {c.text, std::nullopt, c.kind, c.planned}});
    EXPECT_EQ(checked.has_value(), c.holds);
    if (!checked) {
      EXPECT_EQ(checked.error(), refusal_for(storage::path_of_kind(paths, c.kind)));
    }
  }
}

// Like the planning test's home, plus a fake platform. The first model is the default and every
// model supports tool search; a CODEX home also gets a catalogue of its first model.
struct Home {
  test::TempDir dir;
  storage::ClientPaths paths = storage::default_client_paths(dir.path());
  platform::SystemPlatform system = test::fake_system_platform({}, dir.path());
  models::ValidatedSelection selection;

  explicit Home(Client client, std::vector<std::string> models) {
    selection.client = client;
    selection.api_key = "sk-relay";
    selection.base_url = "https://relay.example";
    selection.selected_models = models;
    selection.default_model = models.front();
    for (const std::string& id : models)
      selection.capabilities[id].claude_tool_search.status = State::SUPPORTED;
    if (client == Client::CODEX) {
      json::Object model;
      model.set("id", models.front());
      model.set("context_window", 200000);
      json::Object reply;
      reply.set("data", json::Array{model});
      selection.model_catalog = *models::build_model_catalog(reply, models);
    }
  }
  fs::path file(ConfigFileKind kind) const { return storage::path_of_kind(paths, kind); }
};

// Every write of every edition carries the values it must hold, and holds them.
TEST(CheckPlannedWrites, EveryEditionsPlanCarriesItsValues) {
  const std::pair<Client, std::vector<std::string>> editions[] = {
      {Client::CLAUDE, {"claude-sonnet-4-6"}},
      {Client::CLAUDE_VSCODE, {"claude-sonnet-4-6"}},
      {Client::CODEX, {"gpt-5.5"}},
      {Client::CLAUDE_DESKTOP, {"claude-sonnet-4-6"}},
  };
  for (const auto& [client, models] : editions) {
    SCOPED_TRACE(std::string(records::client_name(client)));
    Home home(client, models);
    auto writes = plan_client_writes(home.paths, home.selection, true);
    ASSERT_TRUE(writes.has_value()) << writes.error();
    // Every write must carry values to check, since an empty list would let the check pass without
    // reading anything.
    for (const PlannedWrite& write : *writes) EXPECT_FALSE(write.planned_values.empty());
    EXPECT_TRUE(check_planned_writes(home.paths, *writes));
  }
}

// A planner that writes VS Code settings which no longer read back: the import and the preview
// are refused, and nothing is written.
TEST(CheckPlannedWrites, ABrokenPlanWritesNothing) {
  Home home(Client::CLAUDE_VSCODE, {"claude-sonnet-4-6"});
  const fs::path vscode = home.file(ConfigFileKind::CLAUDE_VSCODE);
  fs::create_directories(vscode.parent_path());
  // The seed ends with a trailing comma, which JSONC accepts.
  test::write_file(vscode, "{\"a\": 1\n,}");
  // Only the last write, the VS Code settings, is changed to a text with a missing comma, so it no
  // longer reads back.
  const WritePlanner broken = [](const storage::ClientPaths& paths,
                                 const models::ValidatedSelection& selection, bool tool_search) {
    auto writes = plan_client_writes(paths, selection, tool_search);
    if (writes) writes->back().new_text = "{\"a\": 1\n\"claudeCode.disableLoginPrompt\": true,\n,}";
    return writes;
  };

  // Preview and import refuse with the same message.
  auto preview = preview_selection(home.paths, home.selection, home.system, broken);
  ASSERT_FALSE(preview.has_value());
  EXPECT_EQ(preview.error(), refusal_for(vscode));
  auto imported = import_selection(home.paths, home.selection, home.system, broken);
  ASSERT_FALSE(imported.has_value());
  EXPECT_EQ(imported.error(), refusal_for(vscode));
  // The VS Code file keeps its seed, and the settings file that the first planned write would
  // create does not exist, so no write reached disk.
  EXPECT_EQ(test::read_file(vscode), "{\"a\": 1\n,}");
  EXPECT_FALSE(fs::exists(home.file(ConfigFileKind::CLAUDE_SETTINGS)));
  // Neither the pending marker nor the manifest exists after the refusal.
  EXPECT_FALSE(fs::exists(
      storage::marker_path(home.paths, Client::CLAUDE_VSCODE, storage::MarkerFile::PENDING)));
  EXPECT_FALSE(fs::exists(
      storage::marker_path(home.paths, Client::CLAUDE_VSCODE, storage::MarkerFile::MANIFEST)));
}

// VS Code settings whose trailing comma stands on the closing brace's line: imported, previewed
// again, and imported a second time without a change.
TEST(ImportVscodeSettings, TrailingCommaOnTheClosingLine) {
  Home home(Client::CLAUDE_VSCODE, {"claude-sonnet-4-6"});
  const fs::path vscode = home.file(ConfigFileKind::CLAUDE_VSCODE);
  fs::create_directories(vscode.parent_path());
  // The comma after the last entry sits on the closing brace's line.
  test::write_file(vscode, "{\n  \"editor.fontSize\": 14\n  , }\n");
  auto first = import_selection(home.paths, home.selection, home.system);
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_TRUE(first->changed);
  // The written file has a comma right after the old entry, ahead of the appended settings.
  EXPECT_TRUE(test::read_file(vscode).starts_with("{\n  \"editor.fontSize\": 14,\n"));
  // A preview of the imported file succeeds, and a second import finds nothing to change.
  auto preview = preview_selection(home.paths, home.selection, home.system);
  ASSERT_TRUE(preview.has_value()) << preview.error();
  auto second = import_selection(home.paths, home.selection, home.system);
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_FALSE(second->changed);
}

// Another import that finished while this one waited for the lock: this one plans again under the
// lock, from the text that import left, and keeps it.
TEST(ImportSelection, PlansAgainUnderTheLockFromTheFilesAsTheyAreThen) {
  Home home(Client::CLAUDE, {"claude-sonnet-4-6"});
  const fs::path settings = home.file(ConfigFileKind::CLAUDE_SETTINGS);
  fs::create_directories(settings.parent_path());
  test::write_file(settings, "{\n  \"theme\": \"dark\"\n}\n");
  bool changed_meanwhile = false;
  const WritePlanner before_the_lock = [&](const storage::ClientPaths& paths,
                                           const models::ValidatedSelection& selection,
                                           bool tool_search) {
    auto writes = plan_client_writes(paths, selection, tool_search);
    // Only the first call rewrites the file; later calls plan from the text it left.
    if (!changed_meanwhile) test::write_file(settings, "{\n  \"theme\": \"light\"\n}\n");
    changed_meanwhile = true;
    return writes;
  };

  auto imported = import_selection(home.paths, home.selection, home.system, before_the_lock);
  ASSERT_TRUE(imported.has_value()) << imported.error();
  const std::string text = test::read_file(settings);
  // The other writer's theme and this import's relay URL are both present, so the write came from
  // a plan made after the change.
  EXPECT_TRUE(text.contains("\"theme\": \"light\"")) << text;
  EXPECT_TRUE(text.contains("\"ANTHROPIC_BASE_URL\": \"https://relay.example\"")) << text;
}

}  // namespace
}  // namespace connector::adapter
