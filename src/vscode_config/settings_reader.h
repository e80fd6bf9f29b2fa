// Reading VS Code's user settings (settings.json in VS Code's user folder), which are JSON with
// comments and trailing commas, to the settings object.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"
#include "storage/client_paths.h"

namespace connector::vscode_config {

struct UserSettingsFile {
  std::optional<std::string> text_as_read;  // the file's exact text; nothing when there is no file
  std::string text;       // the text that was parsed: "{}" for a blank or missing file, leading
                          // byte-order marks removed
  json::Object settings;  // its value
  std::string byte_order_marks;  // the marks removed from the start of the text
};

// The text to write after an edit of `file.text`: the edited text, behind the byte-order marks the
// file began with, so that writing keeps them.
[[nodiscard]] std::string settings_text_to_write(const UserSettingsFile& file,
                                                 std::string_view edited_text);

// Checks a settings text as load_vscode_user_settings does, `text` being the file's text (nothing
// when there is no file). Messages: the last two below.
[[nodiscard]] std::expected<UserSettingsFile, std::string> parse_vscode_user_settings(
    std::optional<std::string> text);

// Reads and checks the settings file, `home` being the home folder the tool works in (as for
// storage::read_client_file). A missing file, or one that is empty or holds only Unicode
// white space, reads as "{}"; byte-order marks at the start are removed after that test.
// Messages: those of storage::read_client_file, then
// - "VS Code 用户设置不是有效 JSONC，未修改配置。" when it is not JSON with comments;
// - "VS Code 用户设置必须是对象，未修改配置。" when it holds another value or none at all.
[[nodiscard]] std::expected<UserSettingsFile, std::string> load_vscode_user_settings(
    const std::filesystem::path& settings_file, const std::filesystem::path& home);

// The settings object of the file, as load_vscode_user_settings reads it.
[[nodiscard]] std::expected<json::Object, std::string> read_vscode_user_settings(
    const std::filesystem::path& settings_file, const std::filesystem::path& home);

// The same for the settings file of the operation's client paths.
[[nodiscard]] std::expected<json::Object, std::string> read_vscode_user_settings(
    const storage::ClientPaths& paths);

// Whether an element of `claudeCode.environmentVariables` is the entry of the variable `name`: an
// object whose "name" is that string. Its "value" is the caller's to check.
[[nodiscard]] bool is_environment_entry(const json::Value& element, std::string_view name);

}  // namespace connector::vscode_config
