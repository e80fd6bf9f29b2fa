/*
 * Tests the UTF-8 helpers on raw byte strings: encoding sequences of each length, measuring the
 * longest well-formed prefix, spotting byte order marks at the start, and two ways of replacing
 * ill-formed bytes with U+FFFD. Each table is checked against more than one function.
 * valid_utf8_prefix must agree with is_valid_utf8, and replacement must leave a string unchanged
 * exactly when it is valid.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "text/utf8.h"

namespace connector::text {
namespace {

TEST(Utf8, EncodesEachLength) {
  std::string out;
  // One code point of each encoded length from one to four bytes, plus U+10FFFF, the largest
  // scalar value.
  for (char32_t cp : {U'A', U'\u00E9', U'\u4E2D', U'\U0001F600', U'\U0010FFFF'})
    append_utf8(out, cp);
  EXPECT_EQ(out, "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF");
  // The whole concatenation is well formed, so the valid prefix spans every byte.
  EXPECT_EQ(valid_utf8_prefix(out), out.size());
}

TEST(Utf8, ValidPrefixStopsAtTheFirstIllFormedSequence) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t prefix;
  };
  // Each prefix counts the bytes before the first bad sequence, and a sequence cut off at the end
  // is not counted. So "ok" followed by two of three bytes gives 2, and "x" followed by an
  // overlong E0 80 AF gives 1.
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
    // A text is valid exactly when its valid prefix is the whole text.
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
  // A mark is only recognised at byte 0 and only when all three bytes are there. So the trailing
  // EF BB in a_mark_cut_short is left, and a mark after a space is not removed at all.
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
    // without_byte_order_mark drops at most one mark, while leading_byte_order_marks returns every
    // consecutive one; the "two" case tells them apart, 3 against 6.
    EXPECT_EQ(without_byte_order_mark(c.text), std::string_view(c.text).substr(c.one_mark));
    EXPECT_EQ(leading_byte_order_marks(c.text), std::string_view(c.text).substr(0, c.marks));
  }
}

// The two ways of making any bytes well-formed differ only in how many U+FFFD stand for a
// sequence that begins well and is cut short.
TEST(Utf8, ReplacementOfBadBytes) {
  struct Case {
    const char* name;
    std::string_view input;
    std::string_view with_replacement;  // the Encoding standard's way
    std::string_view per_byte;
  };
  // The columns differ only for a sequence that starts well and is cut short. The standard's way
  // writes one U+FFFD for the whole fragment and the per-byte way writes one for each byte: E2 82
  // before x gives one against two.
  const Case cases[] = {
      {"valid_text_unchanged", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"empty", "", "", ""},
      {"byte_order_mark_kept", "\xEF\xBB\xBFx", "\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
      {"lone_continuation_byte", "a\x80z", "a\xEF\xBF\xBDz", "a\xEF\xBF\xBDz"},
      {"overlong_two_bytes", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      // A surrogate's lead byte ends the sequence at the out-of-range byte, which counts again.
      {"encoded_surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"truncated_at_end", "x\xE2\x82", "x\xEF\xBF\xBD", "x\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"truncated_before_ascii", "\xE2\x82x", "\xEF\xBF\xBDx", "\xEF\xBF\xBD\xEF\xBF\xBDx"},
      {"truncated_four_bytes", "\xF0\x9F\x98!", "\xEF\xBF\xBD!",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD!"},
      {"above_u10ffff", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"byte_ff", "\xFF", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_with_replacement(c.input), c.with_replacement);
    EXPECT_EQ(utf8_with_replacement_per_byte(c.input), c.per_byte);
    // Valid input is exactly the input the replacement leaves unchanged, which holds for both
    // columns.
    EXPECT_EQ(is_valid_utf8(c.input), c.input == c.with_replacement);
  }
}

}  // namespace
}  // namespace connector::text
