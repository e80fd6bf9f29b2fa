/*
 * Tests of line_column_at: lines and columns start at 1, a column counts UTF-8 characters rather
 * than bytes, and an offset past the end is clamped to the end.
 */
#include "text/line_column.h"

#include <gtest/gtest.h>

#include <string>

namespace connector::text {
namespace {

TEST(LineColumn, CountsCharactersNotBytes) {
  EXPECT_EQ(line_column_at("ab\ncd\xFF", 6).line, 2u);
  EXPECT_EQ(line_column_at("ab\ncd\xFF", 5).column, 3u);
  // "中文" is six bytes, so offset 6 falls after two characters, column 3.
  EXPECT_EQ(line_column_at("中文\xFF", 6).column, 3u);
  EXPECT_EQ(line_column_at("abc", 99).column, 4u);
}

TEST(LineColumn, CountsLineFeedsAndCharacters) {
  EXPECT_EQ(line_column_at("", 0).line, 1u);
  EXPECT_EQ(line_column_at("", 0).column, 1u);
  const std::string text = "a\n中b";
  EXPECT_EQ(line_column_at(text, 2).column, 1u);
  // In "a\n中b", offset 5 falls after the three bytes of 中, column 2.
  EXPECT_EQ(line_column_at(text, 5).column, 2u);
  EXPECT_EQ(line_column_at(text, 6).line, 2u);
  EXPECT_EQ(line_column_at(text, 6).column, 3u);
  EXPECT_EQ(line_column_at(text, 99).column, 3u);  // clamped to the end
}

}  // namespace
}  // namespace connector::text
