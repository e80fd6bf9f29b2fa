#include "vscode_config/settings_reader.h"

#include <cstdint>
#include <string_view>

#include "jsonc/parser.h"
#include "vscode_config/client_file.h"

namespace connector::vscode_config {

namespace {

constexpr std::string_view NOT_JSONC = "VS Code 用户设置不是有效 JSONC，未修改配置。";
constexpr std::string_view NOT_OBJECT = "VS Code 用户设置必须是对象，未修改配置。";
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// The White_Space property of the Unicode Character Database (PropList.txt).
bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

// True when the (UTF-8) text is empty or only white space.
bool is_blank(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    std::uint32_t cp;
    std::size_t length;
    if (c < 0x80) {
      cp = c;
      length = 1;
    } else if (c < 0xE0) {
      cp = c & 0x1F;
      length = 2;
    } else if (c < 0xF0) {
      cp = c & 0x0F;
      length = 3;
    } else {
      cp = c & 0x07;
      length = 4;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (!is_white_space(cp)) return false;
    i += length;
  }
  return true;
}

}  // namespace

std::expected<UserSettingsFile, std::string> load_vscode_user_settings(
    const std::filesystem::path& settings_file) {
  auto read = read_client_file(settings_file);
  if (!read) return std::unexpected(std::move(read.error()));

  UserSettingsFile file;
  file.text_as_read = std::move(*read);
  // The blank test comes first, so a text of byte-order marks alone is not blank.
  std::string_view text = file.text_as_read && !is_blank(*file.text_as_read)
                              ? std::string_view(*file.text_as_read)
                              : std::string_view("{}");
  while (text.starts_with(BYTE_ORDER_MARK)) {
    text.remove_prefix(BYTE_ORDER_MARK.size());
    file.byte_order_marks += BYTE_ORDER_MARK;
  }
  file.text = std::string(text);

  auto value = jsonc::parse_value(file.text);
  if (!value) return std::unexpected(std::string(NOT_JSONC));
  if (!*value || !(*value)->is_object()) return std::unexpected(std::string(NOT_OBJECT));
  file.settings = std::move((*value)->as_object());
  return file;
}

std::string settings_text_to_write(const UserSettingsFile& file, std::string_view edited_text) {
  return file.byte_order_marks + std::string(edited_text);
}

std::expected<json::Object, std::string> read_vscode_user_settings(
    const std::filesystem::path& settings_file) {
  auto file = load_vscode_user_settings(settings_file);
  if (!file) return std::unexpected(std::move(file.error()));
  return std::move(file->settings);
}

std::expected<json::Object, std::string> read_vscode_user_settings(
    const storage::ClientPaths& paths) {
  return read_vscode_user_settings(paths.vscode_settings_file);
}

}  // namespace connector::vscode_config
