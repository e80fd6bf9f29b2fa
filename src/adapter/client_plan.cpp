/*
 * Plans how each client's configuration changes to use the relay and its selected models, entirely
 * in memory. For the chosen client, the code reads the current file, builds a patch of removals
 * and sets, applies it to the text, and returns PlannedWrite records. Each record holds the new
 * text, the text as read, the file kind and the values set, which can be checked later.
 * plan_client_writes dispatches on the client. Both Claude editions patch the Claude settings, and
 * the VS Code edition also patches VS Code settings. Codex patches config.toml and, when a model
 * catalogue is supplied, a catalogue file first. Claude Desktop is handled elsewhere. Any read,
 * parse or patch failure returns its message and no writes.
 */
#include "adapter/client_plan.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <variant>

#include "adapter/plan_check.h"
#include "capabilities/claude_env.h"
#include "capabilities/setup_options.h"
#include "claude_desktop/desktop_plan.h"
#include "json/reader.h"
#include "models/model_catalog.h"
#include "patch/json/json_patch.h"
#include "patch/patch_error.h"
#include "patch/toml/toml_patch.h"
#include "storage/guarded_file.h"
#include "text/unicode.h"
#include "vscode_config/settings_edit.h"

namespace connector::adapter {

namespace {

namespace fs = std::filesystem;
using records::Client;
using storage::ConfigFileKind;

// Written as the "name" of the Codex provider table.
constexpr std::string_view PRODUCT_NAME = "岚鸮 · 一键接入";
// Each of these is removed from model_providers on every Codex plan.
constexpr std::array<std::string_view, 3> CODEX_RESERVED_PROVIDERS = {"openai", "ollama",
                                                                      "lmstudio"};
// Every Codex plan removes these paths. The first four sit inside the agents and memories tables,
// and the rest are root keys.
const std::array<patch::KeyPath, 10> CODEX_REMOVED_KEYS = {{
    {"agents", "default_subagent_model"},
    {"agents", "default_subagent_reasoning_effort"},
    {"memories", "extract_model"},
    {"memories", "consolidation_model"},
    {"review_model"},
    {"model_catalog_json"},
    {"openai_base_url"},
    {"experimental_bearer_token"},
    {"base_url"},
    {"wire_api"},
}};
// These are checked only when a model catalogue is supplied, and each is removed when the default
// model does not support its value.
constexpr std::array<std::string_view, 2> CODEX_EFFORT_KEYS = {"model_reasoning_effort",
                                                               "plan_mode_reasoning_effort"};

std::optional<std::string_view> as_view(const std::optional<std::string>& text) {
  // The view points into the caller's string, so it is valid only while that string lives. An
  // absent text stays absent.
  return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

// ---- Claude Code ----

std::expected<PlannedWrite, std::string> plan_claude_settings(
    const storage::ClientPaths& paths, const models::ValidatedSelection& selection,
    bool tool_search_enabled) {
  const fs::path file = storage::path_of_kind(paths, ConfigFileKind::CLAUDE_SETTINGS);
  auto read = storage::read_client_file(file, paths.profile_dir);
  if (!read) return std::unexpected(std::move(read.error()));

  patch::JsonPatch edit;
  // The match removals clear replaced root settings and provider variables under env. The sets
  // below then write the model, the picker, the available models and each variable from
  // build_claude_env.
  edit.match_removals.push_back({{}, capabilities::is_replaced_settings_key});
  edit.match_removals.push_back({{"env"}, capabilities::is_provider_env_key});
  json::Array options;
  json::Array available;
  // The picker options and availableModels list the selected models in selection order.
  for (const std::string& id : selection.selected_models) {
    options.push_back(model_picker_option(id));
    available.emplace_back(id);
  }
  json::Object picker;
  picker.set("replaceBuiltInOptions", true);
  picker.set("options", std::move(options));
  edit.sets.push_back({{"model"}, selection.default_model});
  edit.sets.push_back({{"modelPicker"}, std::move(picker)});
  edit.sets.push_back({{"availableModels"}, std::move(available)});
  for (const auto& [name, value] : capabilities::build_claude_env(selection, tool_search_enabled))
    edit.sets.push_back({{"env", name}, value});
  // The patch is checked for idempotence before it is applied to the text.
  patch::assert_idempotent_patch(edit);

  auto text = patch::patch_result_text(patch::apply_json_patch(edit, file, as_view(*read)));
  if (!text) return std::unexpected(std::move(text.error()));
  // The sets are moved into the write only after the patch has been applied, so the recorded
  // values are exactly the ones written.
  return PlannedWrite{std::move(*text), std::move(*read), ConfigFileKind::CLAUDE_SETTINGS,
                      std::move(edit.sets)};
}

std::expected<PlannedWrite, std::string> plan_vscode_settings(
    const storage::ClientPaths& paths, const models::ValidatedSelection& selection,
    bool tool_search_enabled) {
  auto edit = vscode_config::patch_vscode_settings(
      paths.vscode_settings_file, paths.profile_dir,
      capabilities::build_claude_env(selection, tool_search_enabled), [](std::string_view name) {
        // Besides provider keys, an existing ENABLE_TOOL_SEARCH entry also counts as one the edit
        // may replace.
        return capabilities::is_provider_env_key(name) || name == "ENABLE_TOOL_SEARCH";
      });
  if (!edit) return std::unexpected(std::move(edit.error()));
  return PlannedWrite{std::move(edit->text), std::move(edit->text_as_read),
                      ConfigFileKind::CLAUDE_VSCODE, std::move(edit->values)};
}

// ---- Codex ----

toml::Item toml_text(std::string text) {
  return toml::Value{toml::String{std::move(text)}, {}, {}};
}

toml::Item provider_table(const models::ValidatedSelection& selection) {
  toml::Table table;
  toml::insert(table, "name", toml_text(std::string(PRODUCT_NAME)));
  toml::insert(table, "base_url", toml_text(selection.base_url + "/v1"));
  toml::insert(table, "wire_api", toml_text("responses"));
  // The key is stored inside the provider table, while the root experimental_bearer_token is among
  // the removed keys.
  toml::insert(table, "experimental_bearer_token", toml_text(selection.api_key));
  toml::insert(table, "requires_openai_auth", toml::Value{toml::Boolean{false}, {}, {}});
  toml::insert(table, "supports_websockets", toml::Value{toml::Boolean{false}, {}, {}});
  return table;
}

// A plain TOML value under `name` in a table or inline table.
const toml::Value* plain_value(const toml::Item* item) {
  // The result is null for a null item and for a table item.
  return item != nullptr ? std::get_if<toml::Value>(item) : nullptr;
}

const std::string* text_of(const toml::Value* value) {
  const auto* text = value != nullptr ? std::get_if<toml::String>(&value->data) : nullptr;
  // The result is null unless the value is a string.
  return text != nullptr ? &text->value : nullptr;
}

// The text under `key` of the table (or inline table) `name` inside `parent`, or null.
const std::string* nested_text(const toml::Item* parent, std::string_view name,
                               std::string_view key) {
  // Four layouts are accepted: a [parent.name] table, an inline table under parent's table, a
  // table inside an inline parent, or an inline table nested in an inline parent. For example,
  // both `[model_providers.x]` followed by `base_url = "u"` and `model_providers = { x = {
  // base_url = "u" } }` return "u".
  const toml::Item* child = nullptr;
  const toml::Value* inline_child = nullptr;
  if (const auto* table = parent ? std::get_if<toml::Table>(parent) : nullptr) {
    child = toml::find(*table, name);
  } else if (const toml::Value* value = plain_value(parent)) {
    if (const auto* inline_table = std::get_if<toml::InlineTable>(&value->data))
      inline_child = toml::find(*inline_table, name);
  }
  if (child != nullptr) {
    if (const auto* table = std::get_if<toml::Table>(child))
      return text_of(plain_value(toml::find(*table, key)));
    // A child that is not a table may still be an inline table, which is handled by the check
    // below.
    inline_child = plain_value(child);
  }
  if (inline_child != nullptr)
    if (const auto* inline_table = std::get_if<toml::InlineTable>(&inline_child->data))
      return text_of(toml::find(*inline_table, key));
  return nullptr;
}

// A root setting turned into JSON for the effort test: texts and integers only.
std::optional<json::Value> effort_setting_value(const toml::Item* item) {
  const toml::Value* value = plain_value(item);
  // Any other type, such as a float or a boolean, gives nullopt, so effort_is_supported rejects it
  // and the key is removed.
  if (value == nullptr) return std::nullopt;
  if (const auto* text = std::get_if<toml::String>(&value->data)) return json::Value(text->value);
  if (const auto* number = std::get_if<toml::Integer>(&value->data))
    return json::Value(static_cast<long long>(number->value));
  return std::nullopt;
}

std::expected<std::vector<PlannedWrite>, std::string> plan_codex(
    const storage::ClientPaths& paths, const models::ValidatedSelection& selection) {
  const fs::path config_file = storage::path_of_kind(paths, ConfigFileKind::CODEX_CONFIG);
  auto read = storage::read_client_file(config_file, paths.profile_dir);
  if (!read) return std::unexpected(std::move(read.error()));
  auto document =
      patch::with_patch_message(patch::parse_toml_document(config_file, as_view(*read)));
  if (!document) return std::unexpected(std::move(document.error()));
  const toml::Table& root = document->root;

  // The assessment blocks this first; here it only meets a profile set since then.
  if (const std::string* profile = text_of(plain_value(toml::find(root, "profile"))))
    if (!text::is_white_space_only(*profile))
      return std::unexpected(std::string(CODEX_PROFILE_REFUSED));

  patch::TomlPatch edit;
  for (std::string_view name : CODEX_RESERVED_PROVIDERS)
    edit.removals.push_back({"model_providers", std::string(name)});
  for (const patch::KeyPath& path : CODEX_REMOVED_KEYS) edit.removals.push_back(path);
  // The web search mode depends on both the options and the current document, and resolving it can
  // fail.
  auto web_search = capabilities::resolve_web_search_mode(selection.options, *document);
  if (!web_search) return std::unexpected(std::move(web_search.error()));
  edit.sets.push_back({{"model"}, toml_text(selection.default_model)});
  edit.sets.push_back({{"model_provider"}, toml_text(std::string(CODEX_PROVIDER_ID))});
  edit.sets.push_back(
      {{"web_search"}, toml_text(std::string(records::web_search_mode_name(*web_search)))});
  edit.sets.push_back(
      {{"model_providers", std::string(CODEX_PROVIDER_ID)}, provider_table(selection)});

  std::vector<PlannedWrite> writes;
  if (selection.model_catalog) {
    auto catalog = json::parse(*selection.model_catalog);
    if (!catalog) return std::unexpected(std::string(CATALOG_NOT_JSON));
    // With no matching model, or with supported_reasoning_levels missing or not an array, the
    // level list is empty. Every effort key already present is then removed.
    const json::Object* entry =
        find_catalog_model_by_slug(catalog->get("models"), selection.default_model);
    static const json::Array NO_LEVELS;
    const json::Value* levels_value =
        entry != nullptr ? entry->find("supported_reasoning_levels") : nullptr;
    const json::Array& levels =
        levels_value != nullptr && levels_value->is_array() ? levels_value->as_array() : NO_LEVELS;
    for (std::string_view key : CODEX_EFFORT_KEYS) {
      const toml::Item* item = toml::find(root, key);
      if (item != nullptr && !effort_is_supported(effort_setting_value(item), levels))
        edit.removals.push_back({std::string(key)});
    }

    const fs::path catalog_file = storage::path_of_kind(paths, ConfigFileKind::CODEX_CATALOG);
    auto earlier = storage::read_client_file(catalog_file, paths.profile_dir);
    // Unlike the models cache below, a failed read of the earlier catalogue aborts the plan.
    if (!earlier) return std::unexpected(std::move(earlier.error()));
    const std::string catalog_path = patch::display_path(catalog_file);
    const std::string* provider = text_of(plain_value(toml::find(root, "model_provider")));
    const std::string* catalog_setting =
        text_of(plain_value(toml::find(root, "model_catalog_json")));
    const std::string* provider_url =
        nested_text(toml::find(root, "model_providers"), CODEX_PROVIDER_ID, "base_url");
    // The earlier catalogue is merged only when the config already points at it. That means
    // model_provider is CODEX_PROVIDER_ID, model_catalog_json equals this file's display path, and
    // the provider's base_url equals the selected base URL plus "/v1". Otherwise it is passed to
    // the merge as absent.
    const bool earlier_counts = provider != nullptr && *provider == CODEX_PROVIDER_ID &&
                                catalog_setting != nullptr && *catalog_setting == catalog_path &&
                                provider_url != nullptr &&
                                *provider_url == selection.base_url + "/v1";
    std::optional<std::string> cache;
    // Read errors for models_cache.json are ignored, and the cache then stays absent.
    if (auto cached =
            storage::read_client_file(paths.codex_home / "models_cache.json", paths.profile_dir))
      cache = std::move(*cached);
    auto merged = models::merge_model_catalog(*selection.model_catalog,
                                              earlier_counts ? as_view(*earlier) : std::nullopt,
                                              as_view(cache));
    if (!merged) return std::unexpected(std::move(merged.error()));
    // This is the same display path that earlier_counts compares, so a later plan with the same
    // base URL merges this file.
    edit.sets.push_back({{"model_catalog_json"}, toml_text(catalog_path)});
    // Read back by slug, the catalogue must list every selected model.
    std::vector<patch::PathValue<json::Value>> listed;
    for (const std::string& id : selection.selected_models) listed.push_back({{id, "slug"}, id});
    // The catalogue write is placed before the config write in the result.
    writes.push_back(PlannedWrite{std::move(*merged), std::move(*earlier),
                                  ConfigFileKind::CODEX_CATALOG, std::move(listed)});
  }

  // The assertion runs after the effort removals have been added, so it covers the whole edit.
  patch::assert_idempotent_patch(edit);
  auto text = patch::patch_result_text(patch::patch_toml_text(edit, config_file, as_view(*read)));
  if (!text) return std::unexpected(std::move(text.error()));
  std::vector<patch::PathValue<json::Value>> planned;
  // Only set values that convert to JSON are recorded for the check, and the rest are left out.
  for (const auto& set : edit.sets)
    if (auto value = toml_item_to_json(set.value)) planned.push_back({set.path, std::move(*value)});
  writes.push_back(PlannedWrite{std::move(*text), std::move(*read), ConfigFileKind::CODEX_CONFIG,
                                std::move(planned)});
  return writes;
}

// ---- Claude Desktop ----

std::expected<std::vector<PlannedWrite>, std::string> plan_desktop(
    const storage::ClientPaths& paths, const models::ValidatedSelection& selection,
    bool tool_search_enabled) {
  return claude_desktop::plan_desktop_config(paths, selection, tool_search_enabled);
}

}  // namespace

json::Value model_picker_option(std::string_view model_id) {
  json::Object option;
  // The model id serves as both the model and the label, and every option shares the same
  // description.
  option.set("model", std::string(model_id));
  option.set("label", std::string(model_id));
  option.set("description", std::string(MODEL_PICKER_DESCRIPTION));
  return option;
}

const json::Object* find_catalog_model_by_slug(const json::Value* models,
                                               std::string_view model_id) {
  // A null or non-array value gives null.
  const json::Array* list = models != nullptr ? models->if_array() : nullptr;
  if (list == nullptr) return nullptr;
  // The first entry whose "slug" string equals model_id wins, so later duplicates are never
  // returned.
  for (const json::Value& entry : *list) {
    const json::Value* slug = entry.get("slug");
    if (slug != nullptr && slug->is_string() && slug->as_string() == model_id)
      return entry.if_object();
  }
  return nullptr;
}

bool effort_is_supported(const std::optional<json::Value>& value, const json::Array& levels) {
  // An absent value is never supported, and an empty level list rejects every value.
  if (!value) return false;
  return std::any_of(levels.begin(), levels.end(), [&](const json::Value& level) {
    const json::Value* effort = level.get("effort");
    // For example, levels [{"effort":"high"}] accept "high" but reject "low" and the integer 3. A
    // level with no effort field matches only a null value.
    return effort != nullptr ? *effort == *value : value->is_null();
  });
}

std::expected<std::vector<PlannedWrite>, std::string> plan_client_writes(
    const storage::ClientPaths& paths, const models::ValidatedSelection& selection,
    bool tool_search_enabled) {
  switch (selection.client) {
    case Client::CLAUDE:
    case Client::CLAUDE_VSCODE: {
      std::vector<PlannedWrite> writes;
      auto settings = plan_claude_settings(paths, selection, tool_search_enabled);
      if (!settings) return std::unexpected(std::move(settings.error()));
      writes.push_back(std::move(*settings));
      // The VS Code write follows the settings write. If it fails, the whole call returns its
      // error, even though the settings were already planned.
      if (selection.client == Client::CLAUDE_VSCODE) {
        auto vscode = plan_vscode_settings(paths, selection, tool_search_enabled);
        if (!vscode) return std::unexpected(std::move(vscode.error()));
        writes.push_back(std::move(*vscode));
      }
      return writes;
    }
    case Client::CODEX:
    case Client::CODEX_DESKTOP:
      return plan_codex(paths, selection);
    case Client::CLAUDE_DESKTOP:
      return plan_desktop(paths, selection, tool_search_enabled);
  }
  // This is reached only for a value outside the listed clients.
  return std::unexpected(std::string("unknown client"));
}

std::string config_path_text(const storage::ClientPaths& paths, Client client) {
  switch (client) {
    case Client::CLAUDE:
      return patch::display_path(storage::path_of_kind(paths, ConfigFileKind::CLAUDE_SETTINGS));
    case Client::CODEX:
    case Client::CODEX_DESKTOP:
      return patch::display_path(storage::path_of_kind(paths, ConfigFileKind::CODEX_CONFIG));
    case Client::CLAUDE_DESKTOP:
      // Claude Desktop shows the profile file rather than the desktop config file.
      return patch::display_path(
          storage::path_of_kind(paths, ConfigFileKind::CLAUDE_DESKTOP_PROFILE));
    case Client::CLAUDE_VSCODE:
      // The VS Code edition shows only the VS Code settings file, although it also plans a write
      // to the Claude settings.
      return patch::display_path(storage::path_of_kind(paths, ConfigFileKind::CLAUDE_VSCODE));
  }
  return {};
}

}  // namespace connector::adapter
