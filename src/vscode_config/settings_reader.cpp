/*
 * Turns the text of VS Code's user settings file into a settings object. load_vscode_user_settings
 * reads the file through storage::read_client_file and passes the text to
 * parse_vscode_user_settings. That function keeps the exact text and uses "{}" for a missing or
 * blank one. It then strips leading byte-order marks and parses the rest as JSONC. The stripped
 * marks stay in UserSettingsFile, so settings_text_to_write can put them back in front of an
 * edited text. The two read_vscode_user_settings overloads reduce the result to the object alone.
 */
#include "vscode_config/settings_reader.h"

#include <cstdint>
#include <string_view>

#include "jsonc/parser.h"
#include "storage/guarded_file.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace connector::vscode_config {

namespace {

constexpr std::string_view NOT_JSONC = "VS Code 用户设置不是有效 JSONC，未修改配置。";
constexpr std::string_view NOT_OBJECT = "VS Code 用户设置必须是对象，未修改配置。";

}  // namespace

std::expected<UserSettingsFile, std::string> parse_vscode_user_settings(
    std::optional<std::string> text_as_read) {
  UserSettingsFile file;
  file.text_as_read = std::move(text_as_read);
  // The blank test comes first, so a text of byte-order marks alone is not blank.
  std::string_view text = file.text_as_read && !text::is_white_space_only(*file.text_as_read)
                              ? std::string_view(*file.text_as_read)
                              : std::string_view("{}");
  // Every leading mark is set aside, to be written back in front of the edited text.
  file.byte_order_marks = text::leading_byte_order_marks(text);
  // Parsing and later edits see the text without its marks; for a file of one mark followed by
  // "{}", byte_order_marks holds that mark and text holds "{}".
  text.remove_prefix(file.byte_order_marks.size());
  file.text = std::string(text);

  auto value = jsonc::parse_value(file.text);
  // A failed parse and a parse that yields no value or a non-object give different messages; the
  // inner check covers a text that held no value at all.
  if (!value) return std::unexpected(std::string(NOT_JSONC));
  if (!*value || !(*value)->is_object()) return std::unexpected(std::string(NOT_OBJECT));
  // The object is moved out of the parsed value, which is not used again.
  file.settings = std::move((*value)->as_object());
  return file;
}

std::expected<UserSettingsFile, std::string> load_vscode_user_settings(
    const std::filesystem::path& settings_file, const std::filesystem::path& home) {
  auto read = storage::read_client_file(settings_file, home);
  if (!read) return std::unexpected(std::move(read.error()));
  return parse_vscode_user_settings(std::move(*read));
}

// With no marks recorded, the result is the edited text unchanged.
std::string settings_text_to_write(const UserSettingsFile& file, std::string_view edited_text) {
  return file.byte_order_marks + std::string(edited_text);
}

std::expected<json::Object, std::string> read_vscode_user_settings(
    const std::filesystem::path& settings_file, const std::filesystem::path& home) {
  auto file = load_vscode_user_settings(settings_file, home);
  if (!file) return std::unexpected(std::move(file.error()));
  return std::move(file->settings);
}

std::expected<json::Object, std::string> read_vscode_user_settings(
    const storage::ClientPaths& paths) {
  return read_vscode_user_settings(paths.vscode_settings_file, paths.profile_dir);
}

// An element without a "name", or whose "name" is not a string, yields false; the entry's "value"
// is never looked at here.
bool is_environment_entry(const json::Value& element, std::string_view name) {
  const json::Value* entry_name = element.get("name");
  return entry_name != nullptr && entry_name->is_string() && entry_name->as_string() == name;
}

}  // namespace connector::vscode_config
