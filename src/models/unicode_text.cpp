// Unicode character classes for the relay checks and the model-list reading.
#include "models/unicode_text.h"

#include "text/white_space.h"

namespace connector::models::detail {

namespace {

// Decodes the code point that starts at `text[at]`; returns its length in bytes, 0 when invalid.
size_t decode_one(std::string_view text, size_t at, char32_t& out) {
  // The caller must pass `at` below `text.size()`, since the lead byte is read unchecked; each
  // caller in this file loops only while bytes remain.
  const auto lead = static_cast<unsigned char>(text[at]);
  size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    out = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    minimum = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid; for example, a lone 0xE4 as the last
  // byte returns 0.
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if ((byte & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte & 0x3F);
  }
  // `minimum` rejects overlong forms: E0 80 80 decodes to 0, which is below 0x800, so it returns
  // 0.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  out = value;
  return length;
}

}  // namespace

std::optional<std::vector<char32_t>> decode_utf8(std::string_view text) {
  std::vector<char32_t> code_points;
  // Each code point takes at least one byte, so this reserve is never outgrown.
  code_points.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    char32_t value = 0;
    const size_t length = decode_one(text, at, value);
    if (length == 0) return std::nullopt;
    code_points.push_back(value);
    at += length;
  }
  return code_points;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    char32_t value = 0;
    const size_t length = decode_one(text, 0, value);
    if (length == 0 || !text::is_white_space(value)) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    // The last code point starts at most three continuation bytes before the end.
    size_t start = text.size() - 1;
    // Worked example: for 'a' C2 A0, start steps from 2 (A0 is a continuation byte) back to 1. C2
    // decodes as U+00A0 with length 2, reaching the end, so it is trimmed.
    while (start > 0 && text.size() - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    char32_t value = 0;
    const size_t length = decode_one(text, start, value);
    // The decoded sequence must end exactly at the text's end; stray continuation bytes make it
    // fall short, and then trimming stops.
    if (length == 0 || start + length != text.size() || !text::is_white_space(value)) break;
    text.remove_suffix(length);
  }
  return text;
}

bool has_control(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    char32_t value = 0;
    const size_t length = decode_one(text, at, value);
    // Invalid bytes end the scan with false; a control character before them would already have
    // returned true.
    if (length == 0) return false;
    if (is_control(value)) return true;
    at += length;
  }
  return false;
}

}  // namespace connector::models::detail
