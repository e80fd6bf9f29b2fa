// The Unicode character classes the checks of user input and client files share.
#pragma once

#include <string_view>
#include <vector>

namespace connector::text {

// The Unicode White_Space property: U+0009 to U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000 to
// U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
[[nodiscard]] bool is_white_space(char32_t code_point);

// U+0000 to U+001F and U+007F to U+009F.
[[nodiscard]] bool is_control(char32_t code_point);

// True when `text` is empty or holds only White_Space code points (text that is not UTF-8: false).
[[nodiscard]] bool is_white_space_only(std::string_view text);

// `text` without White_Space code points at either end. Bytes that are not valid UTF-8 stop the
// trimming on their side.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

// The non-empty pieces of `text` between White_Space code points, in order. Bytes that are not
// valid UTF-8 stay inside their piece.
[[nodiscard]] std::vector<std::string_view> split_at_white_space(std::string_view text);

// True when any code point of valid UTF-8 `text` is a control character (invalid text: false).
[[nodiscard]] bool has_control(std::string_view text);

}  // namespace connector::text
