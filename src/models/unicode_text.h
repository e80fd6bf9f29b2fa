// Internal to the models module: the Unicode character classes that the relay checks and the
// model-list reading share (White_Space trimming, control characters).
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace connector::models::detail {

// The code points of valid UTF-8 text; nothing when the text is not valid UTF-8.
[[nodiscard]] std::optional<std::vector<char32_t>> decode_utf8(std::string_view text);

// U+0000 to U+001F and U+007F to U+009F.
[[nodiscard]] bool is_control(char32_t code_point);

// `text` without White_Space code points at either end. Bytes that are not valid UTF-8 stop the
// trimming on their side.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

// True when any code point of valid UTF-8 `text` is a control character (invalid text: false).
[[nodiscard]] bool has_control(std::string_view text);

}  // namespace connector::models::detail
