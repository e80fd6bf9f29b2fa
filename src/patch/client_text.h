// Client files as text: checking that their bytes are UTF-8, and the line and column of a fault.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string_view>

#include "json/reader.h"
#include "patch/patch_error.h"

namespace connector::patch {

// The bytes themselves (a view of `bytes`) when they are UTF-8, else Parse with "不是 UTF-8 文本"
// at the first byte that is not part of a valid sequence. A byte-order mark is left in place.
//   "ab\ncd\xFF"       -> line 2, column 3
//   "中文\xFF"          -> line 1, column 3 (characters are counted, not bytes)
[[nodiscard]] std::expected<std::string_view, PatchError> decode_client_text(
    const std::filesystem::path& file, std::string_view bytes);

// Length of the longest prefix of `bytes` that is valid UTF-8 (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF).
std::size_t valid_utf8_prefix(std::string_view bytes);

using LineColumn = json::LineColumn;

// Line (1 + line feeds before the offset) and column (1 + characters since the last line feed,
// a carriage return counting as one) of a byte offset, clamped to the text.
LineColumn line_column_at(std::string_view text, std::size_t offset);

}  // namespace connector::patch
