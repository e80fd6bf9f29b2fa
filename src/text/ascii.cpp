/*
 * Whole-text letter case, case-blind comparison and two-digit hex output, each built byte by byte
 * on the single-byte helpers of ascii.h.
 */
#include "text/ascii.h"

#include <algorithm>

namespace connector::text {

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = ascii_lower(c);
  return lower;
}

std::string ascii_upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = ascii_upper(c);
  return upper;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return ascii_lower(c); };
  // Both sides go through the same projection, and texts of different lengths are never equal.
  return std::ranges::equal(a, b, {}, lower, lower);
}

void append_hex_byte(std::string& out, unsigned char byte, HexCase letters) {
  out += hex_digit(byte >> 4U, letters);
  // hex_digit keeps only the low four bits, so the unshifted byte gives the low digit: 0xE9 gives
  // 'e' then '9'.
  out += hex_digit(byte, letters);
}

}  // namespace connector::text
