// Percent-encoding and percent-decoding for the URL parser.
// https://url.spec.whatwg.org/#percent-encoded-bytes
#pragma once

#include <string>
#include <string_view>

namespace connector::url {

// The percent-encode sets, each a superset of the one before it (special-query and query aside).
// https://url.spec.whatwg.org/#c0-control-percent-encode-set
enum class EncodeSet {
  C0_CONTROL,
  FRAGMENT,
  QUERY,
  SPECIAL_QUERY,
  PATH,
  USERINFO,
};

// Whether a byte of UTF-8 text belongs to `set`. Every byte of a non-ASCII code point does, since
// every set holds all code points above U+007E; that is why the parser may work on UTF-8 bytes.
[[nodiscard]] bool is_in_encode_set(unsigned char byte, EncodeSet set);

// Appends "%" and the byte in two upper-case hexadecimal digits.
// https://url.spec.whatwg.org/#percent-encode
void percent_encode_byte(unsigned char byte, std::string& out);

// Percent-encodes every byte of `input` (valid UTF-8) that is in `set`.
// https://url.spec.whatwg.org/#string-utf-8-percent-encode
[[nodiscard]] std::string utf8_percent_encode(std::string_view input, EncodeSet set);

// Replaces each "%" followed by two hexadecimal digits by the byte they give.
// https://url.spec.whatwg.org/#percent-decode
[[nodiscard]] std::string percent_decode(std::string_view input);

}  // namespace connector::url
