#include "text/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace connector::text {
namespace {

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

TEST(Ascii, LowerCasesOnlyAsciiLetters) {
  EXPECT_EQ(ascii_lower("AZaz@[`{09-"), "azaz@[`{09-");
  // The UTF-8 bytes of "É" (U+00C9) stay as they are.
  EXPECT_EQ(ascii_lower("Claude-\xC3\x89"), "claude-\xC3\x89");
  EXPECT_TRUE(equals_ignoring_ascii_case("InferenceProvider", "inferenceprovider"));
  EXPECT_FALSE(equals_ignoring_ascii_case("\xC3\x89", "\xC3\xA9"));
  EXPECT_FALSE(equals_ignoring_ascii_case("abc", "abcd"));
}

}  // namespace
}  // namespace connector::text
