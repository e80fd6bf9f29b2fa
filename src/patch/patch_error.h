// How a format-keeping patcher fails, and the one message that each failure shows to the user.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "patch/key_path.h"

namespace connector::patch {

// The kind of container that a path has to pass through, named in NotContainer messages.
enum class ContainerKind { JSON_OBJECT, TOML_TABLE };

// "对象" for a JSON object, "表" for a TOML table.
std::string_view container_kind_word(ContainerKind kind);

struct PatchError {
  // The text is not UTF-8, not JSON or not TOML; line and column count from 1.
  struct Parse {
    std::filesystem::path file;
    std::size_t line = 1;
    std::size_t column = 1;
    std::string message;
    friend bool operator==(const Parse&, const Parse&) = default;
  };
  // The value at `path` stands where a container is needed.
  struct NotContainer {
    std::filesystem::path file;
    KeyPath path;
    ContainerKind kind = ContainerKind::JSON_OBJECT;
    friend bool operator==(const NotContainer&, const NotContainer&) = default;
  };
  // Printing the edited document failed.
  struct Io {
    std::filesystem::path file;
    std::string error;
    friend bool operator==(const Io&, const Io&) = default;
  };

  std::variant<Parse, NotContainer, Io> detail;
  friend bool operator==(const PatchError&, const PatchError&) = default;
};

// The path as messages show it: valid UTF-8 whatever its bytes, each byte that does not begin a
// well-formed sequence shown as U+FFFD, so a message can always travel as JSON text.
std::string display_path(const std::filesystem::path& file);

// The user-facing message:
//   Parse:        "无法解析 {file}（第 {line} 行第 {column} 列）: {message}"
//   NotContainer: "{file} 里的 {path} 不是{对象|表}，为避免覆盖你的配置，没有写入"
//   Io:           "IO 错误: {file}: {error}"
std::string format_patch_error(const PatchError& error);

// A patcher's result with its failure turned into the message text.
template <class T>
[[nodiscard]] std::expected<T, std::string> with_patch_message(
    std::expected<T, PatchError> result) {
  if (!result) return std::unexpected(format_patch_error(result.error()));
  return std::move(*result);
}

// The new text of a JSON or TOML patch unchanged, or the failure's message.
[[nodiscard]] std::expected<std::string, std::string> patch_result_text(
    std::expected<std::string, PatchError> result);

}  // namespace connector::patch
