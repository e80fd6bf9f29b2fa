#include <gtest/gtest.h>

#include <string>

#include "text/utf8.h"

namespace connector::text {
namespace {

TEST(Utf8, EncodesEachLength) {
  std::string out;
  for (char32_t cp : {U'A', U'\u00E9', U'\u4E2D', U'\U0001F600', U'\U0010FFFF'})
    append_utf8(out, cp);
  EXPECT_EQ(out, "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF");
  EXPECT_EQ(valid_utf8_prefix(out), out.size());
}

TEST(Utf8, ValidPrefixStopsAtTheFirstIllFormedSequence) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t prefix;
  };
  const Case cases[] = {
      {"ascii_run_longer_than_a_word", "abcdefghijklmnop", 16},
      {"stray_continuation", "abc\x80", 3},
      {"overlong_two_bytes", "\xC0\xAF", 0},
      {"overlong_three_bytes", "x\xE0\x80\xAF", 1},
      {"surrogate", "\xED\xA0\x80", 0},
      {"above_unicode", "\xF4\x90\x80\x80", 0},
      {"truncated_at_end", "ok\xE4\xB8", 2},
      {"lead_byte_ff", "ab\ncd\xFF", 5},
      {"after_multibyte", "\xE4\xB8\xAD\xE6\x96\x87\xFF", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(valid_utf8_prefix(c.text), c.prefix);
    EXPECT_EQ(is_valid_utf8(c.text), c.prefix == c.text.size());
  }
}

TEST(Utf8, ByteOrderMarksAtTheStart) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t one_mark;  // the size of the prefix without_byte_order_mark removes
    std::size_t marks;     // the size of leading_byte_order_marks
  };
  const Case cases[] = {
      {"none", "{}", 0, 0},
      {"empty", "", 0, 0},
      {"one", "\xEF\xBB\xBF{}", 3, 3},
      {"two", "\xEF\xBB\xBF\xEF\xBB\xBF{}", 3, 6},
      {"only_marks", "\xEF\xBB\xBF\xEF\xBB\xBF", 3, 6},
      {"after_a_space", " \xEF\xBB\xBF", 0, 0},
      {"a_mark_cut_short", "\xEF\xBB\xBF\xEF\xBB", 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(without_byte_order_mark(c.text), std::string_view(c.text).substr(c.one_mark));
    EXPECT_EQ(leading_byte_order_marks(c.text), std::string_view(c.text).substr(0, c.marks));
  }
}

}  // namespace
}  // namespace connector::text
