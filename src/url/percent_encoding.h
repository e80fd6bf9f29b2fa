// Percent-encoding, percent-decoding and the UTF-8 decoding the URL parser relies on.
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

// Decodes bytes as UTF-8 the way the Encoding standard does (a byte order mark is kept) and returns
// the result as valid UTF-8: every maximal invalid subsequence becomes U+FFFD.
// https://encoding.spec.whatwg.org/#utf-8-decode-without-bom
[[nodiscard]] std::string utf8_decode_without_bom(std::string_view bytes);

}  // namespace connector::url
