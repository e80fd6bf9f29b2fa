// Percent-encoding and UTF-8 decoding for the URL parser.
// https://url.spec.whatwg.org/#percent-encoded-bytes
#include "url/percent_encoding.h"
#include "text/ascii.h"
#include "text/utf8.h"

#include <cstdint>

namespace connector::url {

namespace {

// Runs the Encoding standard's UTF-8 decoder over `bytes`, calling `emit` with each code point and
// with U+FFFD for each error.
// https://encoding.spec.whatwg.org/#utf-8-decoder
template <typename Emit>
void decode_utf8(std::string_view bytes, Emit emit) {
  char32_t code_point = 0;
  int bytes_needed = 0;
  int bytes_seen = 0;
  unsigned char lower_boundary = 0x80;
  unsigned char upper_boundary = 0xBF;
  size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (bytes_needed == 0) {
      ++i;
      if (byte <= 0x7F) {
        emit(static_cast<char32_t>(byte));
      } else if (byte >= 0xC2 && byte <= 0xDF) {
        bytes_needed = 1;
        code_point = byte & 0x1F;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        if (byte == 0xE0) lower_boundary = 0xA0;
        if (byte == 0xED) upper_boundary = 0x9F;
        bytes_needed = 2;
        code_point = byte & 0xF;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        if (byte == 0xF0) lower_boundary = 0x90;
        if (byte == 0xF4) upper_boundary = 0x8F;
        bytes_needed = 3;
        code_point = byte & 0x7;
      } else {
        emit(U'\uFFFD');
      }
      continue;
    }
    // "If byte is not in the range lower boundary to upper boundary, inclusive, then: ...
    // restore byte to ioQueue. Return error." The byte is looked at again as a new start.
    if (byte < lower_boundary || byte > upper_boundary) {
      code_point = 0;
      bytes_needed = bytes_seen = 0;
      lower_boundary = 0x80;
      upper_boundary = 0xBF;
      emit(U'\uFFFD');
      continue;
    }
    ++i;
    lower_boundary = 0x80;
    upper_boundary = 0xBF;
    code_point = (code_point << 6) | (byte & 0x3F);
    if (++bytes_seen != bytes_needed) continue;
    emit(code_point);
    code_point = 0;
    bytes_needed = bytes_seen = 0;
  }
  if (bytes_needed != 0) {
    emit(U'\uFFFD');
  }
}

}  // namespace

bool is_in_encode_set(unsigned char byte, EncodeSet set) {
  // The C0 control percent-encode set: the C0 controls and all code points greater than U+007E.
  if (byte < 0x20 || byte > 0x7E) return true;
  if (set == EncodeSet::C0_CONTROL) return false;
  // The fragment percent-encode set adds U+0020 SPACE, U+0022 ("), U+003C (<), U+003E (>), U+0060
  // (`).
  if (set == EncodeSet::FRAGMENT) {
    return byte == ' ' || byte == '"' || byte == '<' || byte == '>' || byte == '`';
  }
  // The query percent-encode set: the C0 control set and U+0020 SPACE, U+0022 ("), U+0023 (#),
  // U+003C (<), and U+003E (>).
  if (byte == ' ' || byte == '"' || byte == '#' || byte == '<' || byte == '>') return true;
  if (set == EncodeSet::QUERY) return false;
  // The special-query percent-encode set is the query percent-encode set and U+0027 (').
  if (set == EncodeSet::SPECIAL_QUERY) return byte == '\'';
  // The path percent-encode set is the query percent-encode set and U+003F (?), U+005E (^),
  // U+0060 (`), U+007B ({), and U+007D (}).
  if (byte == '?' || byte == '^' || byte == '`' || byte == '{' || byte == '}') return true;
  if (set == EncodeSet::PATH) return false;
  // The userinfo percent-encode set is the path percent-encode set and U+002F (/), U+003A (:),
  // U+003B (;), U+003D (=), U+0040 (@), U+005B ([) to U+005E (^), inclusive, and U+007C (|).
  return byte == '/' || byte == ':' || byte == ';' || byte == '=' || byte == '@' ||
         (byte >= '[' && byte <= '^') || byte == '|';
}

void percent_encode_byte(unsigned char byte, std::string& out) {
  out.push_back('%');
  text::append_hex_byte(out, byte, text::HexCase::UPPER);
}

std::string utf8_percent_encode(std::string_view input, EncodeSet set) {
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_in_encode_set(byte, set)) {
      percent_encode_byte(byte, out);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    // "If byte is 0x25 (%) and the next two bytes after byte in input are not in the ranges
    // 0x30 (0) to 0x39 (9), 0x41 (A) to 0x46 (F), and 0x61 (a) to 0x66 (f), all inclusive,
    // append byte to output."
    if (input[i] != '%' || i + 2 >= input.size() || !text::is_ascii_hex_digit(input[i + 1]) ||
        !text::is_ascii_hex_digit(input[i + 2])) {
      out.push_back(input[i]);
      continue;
    }
    out.push_back(static_cast<char>(text::hex_digit_value(input[i + 1]) * 16 +
                                    text::hex_digit_value(input[i + 2])));
    i += 2;
  }
  return out;
}

std::string utf8_decode_without_bom(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  decode_utf8(bytes, [&](char32_t code_point) { text::append_utf8(out, code_point); });
  return out;
}

}  // namespace connector::url
