// Client files as text: checking that their bytes are UTF-8.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "patch/patch_error.h"

namespace connector::patch {

// The bytes themselves (a view of `bytes`) when they are UTF-8, else Parse with "不是 UTF-8 文本"
// at the first byte that is not part of a valid sequence. A byte-order mark is left in place.
//   "ab\ncd\xFF"       -> line 2, column 3
//   "中文\xFF"          -> line 1, column 3 (characters are counted, not bytes)
[[nodiscard]] std::expected<std::string_view, PatchError> decode_client_text(
    const std::filesystem::path& file, std::string_view bytes);

}  // namespace connector::patch
