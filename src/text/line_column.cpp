/*
 * Turns a byte offset into a one-based line and a column counted in UTF-8 characters, not bytes,
 * so messages point where an editor shows the place.
 */
#include "text/line_column.h"

namespace connector::text {

LineColumn line_column_at(std::string_view text, std::size_t offset) {
  if (offset > text.size()) offset = text.size();
  LineColumn position;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++position.line;
      line_start = i + 1;
    }
  }
  std::size_t characters = 0;
  for (std::size_t i = line_start; i < offset; ++i) {
    // Count every byte that does not continue a multi-byte sequence.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++characters;
  }
  position.column = 1 + characters;
  return position;
}

}  // namespace connector::text
