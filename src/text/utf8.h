// UTF-8 as RFC 3629 defines it (https://www.rfc-editor.org/rfc/rfc3629): encoding and decoding code
// points, finding where well-formed text ends and making any bytes well-formed with U+FFFD. The
// one copy for every module.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace connector::text {

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t code_point);

// Length (2 to 4) of the well-formed multi-byte sequence starting at `pos`, or 0 when the bytes
// there are not one (a stray continuation byte, an overlong form, a surrogate, a value above
// U+10FFFF, a truncated sequence). Not for ASCII bytes.
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos);

// Length of the longest prefix that is well-formed UTF-8: the whole length when the text is valid,
// else the offset of the first byte that does not start a well-formed sequence.
std::size_t valid_utf8_prefix(std::string_view text);

// Whether the whole text is well-formed UTF-8 (the empty text is).
[[nodiscard]] bool is_valid_utf8(std::string_view text);

// Decodes the well-formed sequence starting at `pos` (which must be inside the text) into `out`;
// returns its length in bytes (1 for ASCII), 0 when it is not one.
std::size_t decode_utf8_at(std::string_view text, std::size_t pos, char32_t& out);

// U+FEFF in UTF-8: the byte-order mark a file's text may begin with.
inline constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// The text after one leading byte-order mark: a file's mark is one, and a second one is content.
std::string_view without_byte_order_mark(std::string_view text);

// The byte-order marks the text begins with, however many there are (the empty text for none).
std::string_view leading_byte_order_marks(std::string_view text);

// The code points of well-formed UTF-8 text; nothing when the text is not.
[[nodiscard]] std::optional<std::vector<char32_t>> decode_utf8(std::string_view text);

// Any bytes as well-formed UTF-8, the two ways below differing only in how many U+FFFD stand for a
// bad stretch: "x\xE2\x82y" (a sequence cut short) gives "x\uFFFDy" and "x\uFFFD\uFFFDy".

// The Encoding standard's UTF-8 decode without BOM: each maximal subsequence that begins a
// well-formed sequence but does not finish it, and each other bad byte, becomes one U+FFFD; a
// byte-order mark is kept. https://encoding.spec.whatwg.org/#utf-8-decode-without-bom
[[nodiscard]] std::string utf8_with_replacement(std::string_view bytes);

// Every byte that does not start a well-formed sequence becomes a U+FFFD of its own.
[[nodiscard]] std::string utf8_with_replacement_per_byte(std::string_view bytes);

}  // namespace connector::text
