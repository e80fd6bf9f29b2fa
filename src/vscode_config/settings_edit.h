// The edit of VS Code's user settings for Claude Code in VS Code: the extension's environment list
// and its login prompt switch are set through the file's syntax tree, so that comments, blank
// lines, key order and every other byte stay as they were.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "patch/config_patch.h"

namespace connector::vscode_config {

struct SettingsEdit {
  std::optional<std::string> text_as_read;  // nothing when the file does not exist
  std::string text;  // the new text, with the byte-order marks the file began with
  // The two settings with the values the new text gives them.
  std::vector<patch::PathValue<json::Value>> values;
};

// "VS Code 中有重复的 {} 设置，请合并后再导入。" with the key in place.
std::string duplicate_vscode_setting_error(std::string_view key);

// The new text of the settings file (read under the home folder `home`):
// `claudeCode.environmentVariables` keeps the user's entries whose names `is_managed` rejects, in
// their order, followed by one {"name", "value"} entry per variable of `env` in name order;
// `claudeCode.disableLoginPrompt` becomes true. Both replace their old values in place or are
// appended to the root object in that order. Messages: those of load_vscode_user_settings, then
//   "claudeCode.environmentVariables 必须是数组，未修改配置。"
//   "Claude VS Code 环境变量格式无效，未修改配置。"   an entry without string name and value
//   "无法解析 VS Code 设置。"                           no syntax tree
//   duplicate_vscode_setting_error(key)                 a key set twice at the top level
// and, in English, those of jsonc's replace_property_value and append_property.
[[nodiscard]] std::expected<SettingsEdit, std::string> patch_vscode_settings(
    const std::filesystem::path& settings_file, const std::filesystem::path& home,
    const std::map<std::string, std::string>& env,
    const std::function<bool(std::string_view name)>& is_managed);

}  // namespace connector::vscode_config
