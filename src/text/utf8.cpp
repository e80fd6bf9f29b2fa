/*
 * Encodes code points as UTF-8 and checks, decodes and repairs UTF-8 text. utf8_sequence_length
 * judges every multi-byte sequence for decode_utf8_at, decode_utf8, the per-byte repair and
 * valid_utf8_prefix. utf8_with_replacement keeps its own byte-at-a-time state instead, so that it
 * can look at a rejected byte again as a new start. The byte-order-mark helpers only compare
 * prefixes of the text.
 */
#include "text/utf8.h"

#include <cstdint>
#include <cstring>

namespace connector::text {

void append_utf8(std::string& out, char32_t code_point) {
  const auto cp = static_cast<std::uint32_t>(code_point);
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::size_t utf8_sequence_length(std::string_view text, std::size_t pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
  // pos must lie inside the text, because p[0] is read before any length check.
  const std::size_t available = text.size() - pos;
  // RFC 3629, section 4: the well-formed sequences and the ranges of their second byte.
  const unsigned char lead = p[0];
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;
  // 0xC0 and 0xC1 could only start overlong two-byte forms, so they are left out; continuation
  // bytes and 0xF5 and up fall to the else branch.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // This check comes before any byte after the lead is read, so a sequence cut off by the end of
  // the text gives 0 without reading past it.
  if (available < length) return 0;
  // Only the second byte has narrowed bounds: 0xED followed by 0xA0 would start U+D800, a
  // surrogate, and is refused here.
  if (p[1] < low || p[1] > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if ((p[k] & 0xC0) != 0x80) return 0;
  return length;
}

std::size_t decode_utf8_at(std::string_view text, std::size_t pos, char32_t& out) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    out = lead;
    return 1;
  }
  const std::size_t length = utf8_sequence_length(text, pos);
  if (length == 0) return 0;
  // The lead keeps 5, 4 or 3 payload bits according to the length, and each continuation byte adds
  // six: 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
  char32_t value = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < length; ++k)
    value = (value << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3F);
  out = value;
  return length;
}

std::optional<std::vector<char32_t>> decode_utf8(std::string_view text) {
  std::vector<char32_t> code_points;
  // Each code point takes at least one byte, so reserving the byte count is always enough.
  code_points.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t value = 0;
    const std::size_t length = decode_utf8_at(text, at, value);
    if (length == 0) return std::nullopt;
    code_points.push_back(value);
    at += length;
  }
  return code_points;
}

std::string utf8_with_replacement(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  char32_t code_point = 0;
  int bytes_needed = 0;
  int bytes_seen = 0;
  unsigned char lower_boundary = 0x80;
  unsigned char upper_boundary = 0xBF;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    // No sequence is open, so this byte is a lead: it sets how many continuation bytes follow and
    // the bounds for the next byte only.
    if (bytes_needed == 0) {
      ++i;
      if (byte <= 0x7F) {
        out += static_cast<char>(byte);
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
        // 0x80 to 0xC1 and 0xF5 and up cannot start a sequence, so each one becomes a U+FFFD of
        // its own.
        append_utf8(out, U'\uFFFD');
      }
      continue;
    }
    // "If byte is not in the range lower boundary to upper boundary, inclusive, then: ...
    // restore byte to ioQueue. Return error." The byte is looked at again as a new start.
    if (byte < lower_boundary || byte > upper_boundary) {
      // i is not advanced, so the rejected byte is read again as a lead: "\xE2\x82y" gives one
      // U+FFFD for the open pair, then 'y'.
      code_point = 0;
      bytes_needed = bytes_seen = 0;
      lower_boundary = 0x80;
      upper_boundary = 0xBF;
      append_utf8(out, U'\uFFFD');
      continue;
    }
    ++i;
    // The narrowed bounds held for the second byte only; any later continuation byte may be
    // anything from 0x80 to 0xBF.
    lower_boundary = 0x80;
    upper_boundary = 0xBF;
    code_point = (code_point << 6) | (byte & 0x3F);
    if (++bytes_seen != bytes_needed) continue;
    append_utf8(out, code_point);
    code_point = 0;
    bytes_needed = bytes_seen = 0;
  }
  // A sequence still open when the input ends becomes one U+FFFD.
  if (bytes_needed != 0) append_utf8(out, U'\uFFFD');
  return out;
}

std::string utf8_with_replacement_per_byte(std::string_view bytes) {
  std::string shown;
  shown.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      shown += bytes[i++];
    } else if (std::size_t length = utf8_sequence_length(bytes, i)) {
      shown.append(bytes, i, length);
      i += length;
    } else {
      append_utf8(shown, U'\uFFFD');
      ++i;
    }
  }
  return shown;
}

std::size_t valid_utf8_prefix(std::string_view text) {
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    // Config files are mostly ASCII: skip eight bytes at a time while no high bit is set.
    if (i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, data + i, 8);
      // The mask keeps the high bit of each of the eight bytes; memcpy reads the word without
      // needing an aligned address.
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    if (data[i] < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = utf8_sequence_length(text, i);
    // The offset returned is that of the failing sequence's lead, not of the byte that broke it:
    // "ab\xE2\x82" gives 2.
    if (length == 0) return i;
    i += length;
  }
  return size;
}

bool is_valid_utf8(std::string_view text) { return valid_utf8_prefix(text) == text.size(); }

std::string_view without_byte_order_mark(std::string_view text) {
  if (text.starts_with(BYTE_ORDER_MARK)) text.remove_prefix(BYTE_ORDER_MARK.size());
  return text;
}

std::string_view leading_byte_order_marks(std::string_view text) {
  std::size_t size = 0;
  while (text.substr(size).starts_with(BYTE_ORDER_MARK)) size += BYTE_ORDER_MARK.size();
  return text.substr(0, size);
}

}  // namespace connector::text
