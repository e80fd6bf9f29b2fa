// UTF-16 surrogates, as JSON's \u escapes write a character above U+FFFF: a leading surrogate
// (U+D800 to U+DBFF) followed by a trailing one (U+DC00 to U+DFFF). One copy for every module.
#pragma once

#include <cstdint>

namespace connector::text {

[[nodiscard]] constexpr bool is_leading_surrogate(std::uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

[[nodiscard]] constexpr bool is_trailing_surrogate(std::uint32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Either kind: a code point that is no Unicode scalar value.
[[nodiscard]] constexpr bool is_surrogate(std::uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDFFF;
}

// The character a leading and a trailing surrogate stand for: (0xD83D, 0xDE00) -> U+1F600.
[[nodiscard]] constexpr char32_t combine_surrogates(std::uint32_t leading, std::uint32_t trailing) {
  return 0x10000 + ((leading - 0xD800) << 10) + (trailing - 0xDC00);
}

}  // namespace connector::text
