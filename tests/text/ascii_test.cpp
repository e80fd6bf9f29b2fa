/*
 * Tests of the ASCII helpers: digit and letter classes, hex digit values and formatting, reading a
 * bounded run of hex digits, and case changes that touch only ASCII letters. Cases sit in tables,
 * and SCOPED_TRACE tags each one, so a failure names its byte or case.
 */
#include "text/ascii.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace connector::text {
namespace {

// The bytes just outside '0'-'9', 'a'-'f' and 'A'-'F', NUL and bytes above 0x7F must give -1.
// is_ascii_hex_digit must agree with value >= 0 for every case.
TEST(Ascii, HexDigitValueTakesBothCasesAndNothingAround) {
  struct Case {
    char c;
    int value;
  };
  // The bytes on either side of each digit range, and bytes above 0x7F.
  const Case cases[] = {{'0', 0},  {'9', 9},  {'a', 10},  {'f', 15},    {'A', 10},
                        {'F', 15}, {'/', -1}, {':', -1},  {'`', -1},    {'g', -1},
                        {'@', -1}, {'G', -1}, {'\0', -1}, {'\xB0', -1}, {'\xFF', -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.c));
    EXPECT_EQ(hex_digit_value(c.c), c.value);
    EXPECT_EQ(is_ascii_hex_digit(c.c), c.value >= 0);
  }
}

// is_ascii_alphanumeric is checked to be exactly the union of the digit and letter classes on each
// byte.
TEST(Ascii, ClassesAreAsciiOnly) {
  struct Case {
    char c;
    bool digit;
    bool alpha;
  };
  // The bytes on either side of each range, and bytes above 0x7F.
  const Case cases[] = {{'0', true, false},  {'9', true, false},     {'/', false, false},
                        {':', false, false}, {'a', false, true},     {'z', false, true},
                        {'A', false, true},  {'Z', false, true},     {'@', false, false},
                        {'[', false, false}, {'`', false, false},    {'{', false, false},
                        {'-', false, false}, {'\xB2', false, false}, {'\xFF', false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.c));
    EXPECT_EQ(is_ascii_digit(c.c), c.digit);
    EXPECT_EQ(is_ascii_alpha(c.c), c.alpha);
    EXPECT_EQ(is_ascii_alphanumeric(c.c), c.digit || c.alpha);
  }
}

// Each byte is appended twice, lower then upper, so 0x0A gives "0a0A". hex_digit(0x1C) giving 'C'
// shows that only the low four bits count.
TEST(Ascii, HexDigitsInEitherLetterCase) {
  std::string out;
  for (unsigned char byte : {0x00, 0x09, 0x0A, 0xAF, 0xF0, 0xFF}) {
    append_hex_byte(out, byte, HexCase::LOWER);
    append_hex_byte(out, byte, HexCase::UPPER);
  }
  EXPECT_EQ(out, "000009090a0AafAFf0F0ffFF");
  EXPECT_EQ(hex_digit(0xB, HexCase::LOWER), 'b');
  EXPECT_EQ(hex_digit(0x1C, HexCase::UPPER), 'C');
}

TEST(Ascii, ReadsAFixedCountOfHexDigitsAndSaysWhereItStopped) {
  struct Case {
    const char* name;
    std::string_view text;
    std::size_t count;
    std::uint32_t value;
    std::size_t read;
  };
  // The count is a maximum: reading stops at the first non-hex byte or at the end of the text, and
  // the value holds the digits read so far. So "12fg" reads 1, 2, f to give 0x12F with count 3,
  // and "0G12" gives 0 with count 1.
  const Case cases[] = {
      {"four_then_more", "00e9\"", 4, 0xE9, 4},
      {"both_letter_cases", "aBcD", 4, 0xABCD, 4},
      {"eight", "0010FFFF", 8, 0x10FFFF, 8},
      {"eight_at_most", "FFFFFFFF", 8, 0xFFFFFFFF, 8},
      {"no_more_than_asked", "12345", 4, 0x1234, 4},
      {"short_input", "ab", 4, 0xAB, 2},
      {"empty", "", 4, 0, 0},
      {"bad_digit_first", "g123", 4, 0, 0},
      {"bad_digit_inside", "0G12", 4, 0, 1},
      {"byte_after_f", "12fg", 4, 0x12F, 3},
      {"none_asked", "12", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HexDigits hex = read_hex_digits(c.text, c.count);
    EXPECT_EQ(hex.value, c.value);
    EXPECT_EQ(hex.count, c.read);
  }
}

TEST(Ascii, ChangesTheCaseOfAsciiLettersOnly) {
  EXPECT_EQ(ascii_lower("AZaz@[`{09-"), "azaz@[`{09-");
  EXPECT_EQ(ascii_upper("AZaz@[`{09-"), "AZAZ@[`{09-");
  // Bytes above 0x7F, such as the UTF-8 of é, are left untouched by both case changes.
  EXPECT_EQ(ascii_upper("subagent-\xC3\xA9"), "SUBAGENT-\xC3\xA9");
  // The UTF-8 bytes of "É" (U+00C9) stay as they are.
  EXPECT_EQ(ascii_lower("Claude-\xC3\x89"), "claude-\xC3\x89");
  EXPECT_TRUE(equals_ignoring_ascii_case("InferenceProvider", "inferenceprovider"));
  // É and é differ only outside ASCII, so they do not compare equal. "abc" and "abcd" fail on
  // length.
  EXPECT_FALSE(equals_ignoring_ascii_case("\xC3\x89", "\xC3\xA9"));
  EXPECT_FALSE(equals_ignoring_ascii_case("abc", "abcd"));
}

}  // namespace
}  // namespace connector::text
