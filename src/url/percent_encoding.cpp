// Percent-encoding and percent-decoding for the URL parser.
// https://url.spec.whatwg.org/#percent-encoded-bytes
#include "url/percent_encoding.h"
#include "text/ascii.h"

namespace connector::url {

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

}  // namespace connector::url
