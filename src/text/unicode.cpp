/*
 * Classifies code points and scans UTF-8 text for white space and control characters, decoding one
 * code point at a time with decode_utf8_at. The whole-text checks end at the first byte that does
 * not decode, while trimming and splitting keep such bytes in the text.
 */
#include "text/unicode.h"

#include <cstddef>

#include "text/utf8.h"

namespace connector::text {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool is_white_space_only(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    char32_t value = 0;
    const std::size_t length = decode_utf8_at(text, at, value);
    if (length == 0 || !is_white_space(value)) return false;
    at += length;
  }
  return true;
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    char32_t value = 0;
    const std::size_t length = decode_utf8_at(text, 0, value);
    if (length == 0 || !is_white_space(value)) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    // The last code point starts at most three continuation bytes before the end.
    std::size_t start = text.size() - 1;
    // The walk back stops at a byte that is not a continuation byte or after three steps: for
    // "a\xE3\x80\x80" it stops at 0xE3, index 1.
    while (start > 0 && text.size() - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    char32_t value = 0;
    const std::size_t length = decode_utf8_at(text, start, value);
    // The decoded sequence must end exactly at the end of the text; otherwise the bytes found are
    // not one last code point, and trimming stops on this side.
    if (length == 0 || start + length != text.size() || !is_white_space(value)) break;
    text.remove_suffix(length);
  }
  return text;
}

bool has_control(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    char32_t value = 0;
    const std::size_t length = decode_utf8_at(text, at, value);
    // Bytes that do not decode end the scan as false, but a control character before them has
    // already returned true.
    if (length == 0) return false;
    if (is_control(value)) return true;
    at += length;
  }
  return false;
}

std::vector<std::string_view> split_at_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t piece_start = 0;
  for (std::size_t at = 0; at < text.size();) {
    char32_t value = 0;
    std::size_t length = decode_utf8_at(text, at, value);
    if (length == 0) {
      // A byte that does not decode is stepped over on its own and never splits a piece.
      length = 1;
    } else if (is_white_space(value)) {
      if (at > piece_start) pieces.push_back(text.substr(piece_start, at - piece_start));
      piece_start = at + length;
    }
    at += length;
  }
  if (text.size() > piece_start) pieces.push_back(text.substr(piece_start));
  return pieces;
}

}  // namespace connector::text
