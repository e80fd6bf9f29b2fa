/*
 * Turns each kind of PatchError into the user's message, always showing the file path through
 * display_path first; patch_result_text applies the same conversion to a patcher's text result.
 */
#include "patch/patch_error.h"

#include <type_traits>

#include "text/utf8.h"

namespace connector::patch {

std::string_view container_kind_word(ContainerKind kind) {
  // Every kind other than TOML_TABLE, which is only JSON_OBJECT, reads as the object word.
  return kind == ContainerKind::TOML_TABLE ? "表" : "对象";
}

std::string display_path(const std::filesystem::path& file) {
  return text::utf8_with_replacement_per_byte(file.native());
}

std::string format_patch_error(const PatchError& error) {
  // The if constexpr chain keeps one branch per variant alternative at compile time; the final
  // else serves Io, the only alternative left.
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, PatchError::Parse>) {
          return "无法解析 " + display_path(e.file) + "（第 " + std::to_string(e.line) + " 行第 " +
                 std::to_string(e.column) + " 列）: " + e.message;
        } else if constexpr (std::is_same_v<E, PatchError::NotContainer>) {
          return display_path(e.file) + " 里的 " + format_key_path(e.path) + " 不是" +
                 std::string(container_kind_word(e.kind)) + "，为避免覆盖你的配置，没有写入";
        } else {
          return "IO 错误: " + display_path(e.file) + ": " + e.error;
        }
      },
      error.detail);
}

std::expected<std::string, std::string> patch_result_text(
    std::expected<std::string, PatchError> result) {
  return with_patch_message(std::move(result));
}

}  // namespace connector::patch
