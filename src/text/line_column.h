// Where a byte offset lies in a text, as people count it: for the messages of every format engine.
#pragma once

#include <cstddef>
#include <string_view>

namespace connector::text {

struct LineColumn {
  std::size_t line = 1;
  std::size_t column = 1;
};

// Line (1 + line feeds before the offset) and column (1 + characters since the last line feed) of
// a byte offset; the offset is clamped to the text. A carriage return counts as a character.
LineColumn line_column_at(std::string_view text, std::size_t offset);

}  // namespace connector::text
