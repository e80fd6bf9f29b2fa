/*
 * Builds the new text of a VS Code user settings file. The claudeCode.environmentVariables list is
 * rebuilt from `env` with managed entries removed, and claudeCode.disableLoginPrompt is set to
 * true. The list is worked out on json::Value data and then written into a syntax tree parsed from
 * the file's text and rendered back. The result carries the text as read, the new text, and the
 * two keys with the values now set.
 */
#include "vscode_config/settings_edit.h"

#include <algorithm>
#include <vector>

#include "json/value.h"
#include "jsonc/edit.h"
#include "jsonc/parser.h"
#include "jsonc/syntax_tree.h"
#include "vscode_config/settings_reader.h"

namespace connector::vscode_config {

namespace {

constexpr std::string_view ENVIRONMENT_KEY = "claudeCode.environmentVariables";
constexpr std::string_view LOGIN_PROMPT_KEY = "claudeCode.disableLoginPrompt";
constexpr std::string_view NOT_ARRAY = "claudeCode.environmentVariables 必须是数组，未修改配置。";
constexpr std::string_view BAD_ENTRY = "Claude VS Code 环境变量格式无效，未修改配置。";
constexpr std::string_view NO_TREE = "无法解析 VS Code 设置。";

// Reads "name" without checking it, so every entry must already be known to have a string name
// before any drop runs.
const std::string& entry_name(const json::Value& entry) { return entry.get("name")->as_string(); }

void drop_managed_vscode_env_entries(json::Array& entries,
                                     const std::function<bool(std::string_view)>& is_managed) {
  std::erase_if(entries, [&](const json::Value& entry) { return is_managed(entry_name(entry)); });
}

void drop_vscode_env_entries_named(json::Array& entries, std::string_view name) {
  std::erase_if(entries, [&](const json::Value& entry) { return entry_name(entry) == name; });
}

// Replaces the property's value, or appends the property to the root.
std::expected<void, std::string> set_root_property(jsonc::SyntaxTree& tree, std::string_view key,
                                                   const jsonc::CstValue& value) {
  // The caller has already checked that the root object is not null.
  jsonc::Node* root = jsonc::root_object(tree);
  if (jsonc::Node* property = jsonc::find_property(*root, key))
    return jsonc::replace_property_value(tree, *property, value);
  return jsonc::append_property(tree, *root, key, value);
}

}  // namespace

std::string duplicate_vscode_setting_error(std::string_view key) {
  return "VS Code 中有重复的 " + std::string(key) + " 设置，请合并后再导入。";
}

std::expected<SettingsEdit, std::string> patch_vscode_settings(
    const std::filesystem::path& settings_file, const std::filesystem::path& home,
    const std::map<std::string, std::string>& env,
    const std::function<bool(std::string_view name)>& is_managed) {
  auto file = load_vscode_user_settings(settings_file, home);
  if (!file) return std::unexpected(std::move(file.error()));

  json::Array entries;
  if (const json::Value* list = file->settings.find(ENVIRONMENT_KEY)) {
    if (!list->is_array()) return std::unexpected(std::string(NOT_ARRAY));
    entries = list->as_array();
  }
  // Validation comes before the drops below because entry_name reads "name" unchecked. One
  // malformed entry refuses the whole edit.
  for (const json::Value& entry : entries) {
    const json::Value* name = entry.get("name");
    const json::Value* value = entry.get("value");
    if (name == nullptr || !name->is_string() || value == nullptr || !value->is_string())
      return std::unexpected(std::string(BAD_ENTRY));
  }
  // Managed names are removed first. Each env name then replaces any entry of the same name and is
  // appended at the end. For example, [A=1, B=2] with A managed and env {B:3, C:4} becomes [B=3,
  // C=4], in the map's sorted name order.
  drop_managed_vscode_env_entries(entries, is_managed);
  for (const auto& [name, value] : env) {
    drop_vscode_env_entries_named(entries, name);
    json::Object entry;
    entry.set("name", name);
    entry.set("value", value);
    entries.emplace_back(std::move(entry));
  }

  auto tree = jsonc::parse_tree(file->text);
  if (!tree || jsonc::root_object(*tree) == nullptr) return std::unexpected(std::string(NO_TREE));
  // Either key appearing twice at the root refuses the edit, since it would be unclear which copy
  // to replace; the root is fetched again for each key.
  for (std::string_view key : {ENVIRONMENT_KEY, LOGIN_PROMPT_KEY}) {
    const auto properties = jsonc::list_properties(*jsonc::root_object(*tree));
    const auto count = std::count_if(properties.begin(), properties.end(),
                                     [&](const jsonc::PropertyEntry& p) { return p.name == key; });
    if (count >= 2) return std::unexpected(duplicate_vscode_setting_error(key));
  }
  // list is kept after conversion because it is also returned as the value applied for the
  // environment key.
  json::Value list(std::move(entries));
  if (auto set = set_root_property(*tree, ENVIRONMENT_KEY, jsonc::json_value_to_cst_value(list));
      !set)
    return std::unexpected(std::move(set.error()));
  if (auto set = set_root_property(*tree, LOGIN_PROMPT_KEY, jsonc::CstValue{true}); !set)
    return std::unexpected(std::move(set.error()));
  std::string text = settings_text_to_write(*file, jsonc::render(*tree));
  // Each key is returned as a one-element path paired with the value it now holds.
  return SettingsEdit{std::move(file->text_as_read),
                      std::move(text),
                      {{{std::string(ENVIRONMENT_KEY)}, std::move(list)},
                       {{std::string(LOGIN_PROMPT_KEY)}, json::Value(true)}}};
}

}  // namespace connector::vscode_config
