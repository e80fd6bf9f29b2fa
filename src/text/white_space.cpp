/*
 * Decides whether a code point has the Unicode White_Space property, and splits UTF-8 text into
 * the runs between such code points. The splitter decodes each multi-byte sequence just far enough
 * to test it. It returns views into the caller's text, so the text must outlive them. Empty runs,
 * as between two adjacent spaces, are dropped.
 */
#include "text/white_space.h"

#include "text/utf8.h"

namespace connector::text {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::vector<std::string_view> split_at_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t piece_start = 0;
  std::size_t at = 0;
  // Skips empty pieces, so leading, trailing or repeated white space yields nothing.
  auto end_piece = [&](std::size_t end) {
    if (end > piece_start) pieces.push_back(text.substr(piece_start, end - piece_start));
  };
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    char32_t code_point = lead;
    if (lead >= 0x80) {
      length = utf8_sequence_length(text, at);
      if (length == 0) length = 1;  // not valid text: the byte stays inside its piece
      const unsigned char lead_bits[] = {0, 0, 0x1F, 0x0F, 0x07};
      // The lead byte keeps 5, 4 or 3 payload bits for a 2, 3 or 4 byte sequence, and each
      // continuation byte adds 6. For C2 A0, 0xC2 & 0x1F is 2, and (2 << 6) | (0xA0 & 0x3F) is
      // 0xA0, which is white space.
      code_point = lead & lead_bits[length];
      for (std::size_t k = 1; k < length; ++k)
        code_point = (code_point << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
      // An undecodable byte counts as code point 0, which is not white space, so it stays in the
      // current piece.
      if (length == 1) code_point = 0;
    }
    if (is_white_space(code_point)) {
      end_piece(at);
      piece_start = at + length;
    }
    at += length;
  }
  end_piece(text.size());
  return pieces;
}

}  // namespace connector::text
