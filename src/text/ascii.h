// ASCII letters, digits and letter case, and hexadecimal digits, for the names, keywords, numbers
// and escapes that formats and clients spell in ASCII: one copy for every module. Bytes above 0x7F
// are never letters or digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace connector::text {

[[nodiscard]] constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
[[nodiscard]] constexpr bool is_ascii_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
[[nodiscard]] constexpr bool is_ascii_alphanumeric(char c) {
  return is_ascii_alpha(c) || is_ascii_digit(c);
}

// 'A' to 'Z' as 'a' to 'z'; every other byte as it is.
[[nodiscard]] constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// 'a' to 'z' as 'A' to 'Z'; every other byte as it is.
[[nodiscard]] constexpr char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The text with every byte through ascii_lower.
[[nodiscard]] std::string ascii_lower(std::string_view text);

// The text with every byte through ascii_upper.
[[nodiscard]] std::string ascii_upper(std::string_view text);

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

// What read_hex_digits found.
struct HexDigits {
  std::uint32_t value = 0;  // the digits read, as a number
  std::size_t count = 0;    // how many there were: fewer than asked where the text ended first or
                            // a byte was no digit, so the reader knows where and why it stopped
};

// Reads `count` (at most 8) hexadecimal digits in either letter case from the start of `text`,
// stopping early at its end or at the first byte that is no digit, for escapes of a fixed length:
//   ("00e9\"", 4) -> {0xE9, 4};  ("0G12", 4) -> {0x0, 1};  ("ab", 4) -> {0xAB, 2}.
[[nodiscard]] constexpr HexDigits read_hex_digits(std::string_view text, std::size_t count) {
  HexDigits read;
  while (read.count < count && read.count < text.size()) {
    const int digit = hex_digit_value(text[read.count]);
    if (digit < 0) break;
    read.value = read.value * 16 + static_cast<std::uint32_t>(digit);
    ++read.count;
  }
  return read;
}

// Which letters the hexadecimal digits 10 to 15 are written with.
enum class HexCase { LOWER, UPPER };

// The digit of `value` (0 to 15; higher bits are ignored).
[[nodiscard]] constexpr char hex_digit(unsigned value, HexCase letters) {
  constexpr std::string_view LOWER = "0123456789abcdef";
  constexpr std::string_view UPPER = "0123456789ABCDEF";
  return (letters == HexCase::UPPER ? UPPER : LOWER)[value & 0xF];
}

// Appends the byte as two hexadecimal digits, the high one first.
void append_hex_byte(std::string& out, unsigned char byte, HexCase letters);

}  // namespace connector::text
