/*
 * Checks the Unicode helpers on UTF-8 text. It covers which code points count as White_Space, how
 * the whole-string white-space check and trimming treat ill-formed bytes, how controls are
 * detected, and that decoding yields code points only for well-formed input.
 */
#include "text/unicode.h"

#include <gtest/gtest.h>

#include <string>

#include "text/utf8.h"

namespace connector::text {
namespace {

TEST(Unicode, WhiteSpaceIsTheUnicodeProperty) {
  for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680',
                     U'\u2000', U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'}) {
    EXPECT_TRUE(is_white_space(c)) << static_cast<unsigned>(c);
  }
  // Zero-width and format characters such as U+200B, U+180E, U+FEFF and U+2060 are not
  // White_Space, so they must be rejected.
  for (char32_t c : {U'a', U'\0', U'\u200B', U'\u180E', U'\uFEFF', U'\u2060'}) {
    EXPECT_FALSE(is_white_space(c)) << static_cast<unsigned>(c);
  }
}

TEST(Unicode, WhiteSpaceOnlyAndTrimming) {
  EXPECT_TRUE(is_white_space_only(""));
  EXPECT_TRUE(is_white_space_only(" \t\r\n\u3000\u00A0"));
  EXPECT_FALSE(is_white_space_only(" x "));
  EXPECT_FALSE(is_white_space_only(" \xC2"));  // truncated sequence
  EXPECT_EQ(trim_white_space("\u3000 key\u2029\t"), "key");
  // Trimming does not fail on the ill-formed 0xFF byte: it stops there, so the byte survives while
  // the white space on both sides, U+00A0 included, is removed.
  EXPECT_EQ(trim_white_space(" \xFF \u00A0"), "\xFF");
  EXPECT_EQ(trim_white_space("\u200Bkey"), "\u200Bkey");
}

TEST(Unicode, ControlCharacters) {
  EXPECT_TRUE(has_control("a\x7F"));
  EXPECT_TRUE(has_control("a\u0085"));
  // U+00A0 is white space but not a control, while U+0085 in the case above lies in the C1 control
  // range.
  EXPECT_FALSE(has_control("a\u00A0b"));
  EXPECT_FALSE(has_control("\xFF\x01"));  // not UTF-8
}

TEST(Utf8, DecodesCodePointsOfWellFormedTextOnly) {
  EXPECT_EQ(decode_utf8("a\u00E9\u4E2D\U0001F600"),
            (std::vector<char32_t>{U'a', U'\u00E9', U'\u4E2D', U'\U0001F600'}));
  // Each input is ill-formed in a different way: overlong, an encoded surrogate, above U+10FFFF,
  // and truncated. decode_utf8 then returns no value at all, not a partial list.
  for (std::string bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "ab\xE4\xB8"}) {
    EXPECT_FALSE(decode_utf8(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace connector::text
