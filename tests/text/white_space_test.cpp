/*
 * Checks that split_at_white_space cuts UTF-8 text at every White_Space code point, multi-byte
 * ones included. It returns the pieces between them and drops the empty pieces that runs of white
 * space, or white space at either end, would otherwise create; text made only of white space gives
 * no pieces.
 */
#include "text/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace connector::text {
namespace {

TEST(WhiteSpace, SplitsAtEveryWhiteSpaceCodePointAndDropsEmptyPieces) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string_view> pieces;
  };
  const Case cases[] = {
      {"ascii_runs", " a\t\tb\r\n c ", {"a", "b", "c"}},
      {"next_line_and_no_break_space",
       "a\xC2\x85"
       "b\xC2\xA0"
       "c",
       {"a", "b", "c"}},
      {"ideographic_and_narrow_spaces",
       "\xE3\x80\x80"
       "a\xE2\x80\xAF"
       "b\xE2\x80\xA8",
       {"a", "b"}},
      // U+200B ZERO WIDTH SPACE and U+180E are not White_Space.
      {"look_alikes_stay",
       "a\xE2\x80\x8B"
       "b\xE1\xA0\x8E"
       "c",
       {"a\xE2\x80\x8B"
        "b\xE1\xA0\x8E"
        "c"}},
      {"only_space", " \xE2\x80\x80 ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(split_at_white_space(c.text), c.pieces);
  }
}

}  // namespace
}  // namespace connector::text
