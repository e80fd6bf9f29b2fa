// ASCII letter case and hexadecimal digits, for the names, keywords and escapes that formats and
// clients spell in ASCII: one copy for every module. Bytes above 0x7F are never letters or digits.
#pragma once

#include <string>
#include <string_view>

namespace connector::text {

// 'A' to 'Z' as 'a' to 'z'; every other byte as it is.
[[nodiscard]] constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text with every byte through ascii_lower.
[[nodiscard]] std::string ascii_lower(std::string_view text);

// Whether the texts are the same once both are through ascii_lower.
[[nodiscard]] bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// The value of a hexadecimal digit in either letter case (0 to 15), or -1 for any other byte.
[[nodiscard]] constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

[[nodiscard]] constexpr bool is_ascii_hex_digit(char c) { return hex_digit_value(c) >= 0; }

}  // namespace connector::text
