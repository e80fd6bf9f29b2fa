// The Unicode White_Space property, and splitting text at it.
#pragma once

#include <string_view>
#include <vector>

namespace connector::text {

// U+0009 to U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000.
[[nodiscard]] bool is_white_space(char32_t code_point);

// The non-empty pieces of valid UTF-8 `text` between White_Space code points, in order.
[[nodiscard]] std::vector<std::string_view> split_at_white_space(std::string_view text);

}  // namespace connector::text
