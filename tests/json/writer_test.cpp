/*
 * Pins the writer's output: the indented layout, which characters quote escapes, and how doubles
 * are formatted. Each formatted double must read back as the same double, with the same sign and
 * still of kind DOUBLE rather than an integer. to_compact must reproduce parsed text byte for
 * byte.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/reader.h"
#include "json/writer.h"

namespace connector::json {
namespace {

// Each nesting level adds one copy of the indent string, members are separated by ",\n", one space
// follows each colon, and an empty {} or [] stays on one line instead of opening up.
TEST(JsonWriter, IndentedFormNestsAndKeepsEmptyContainersInline) {
  auto value = parse(R"({"a":[1,{"b":null}],"c":{},"d":[],"e":"x"})");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(to_indented(*value, "  "),
            "{\n"
            "  \"a\": [\n"
            "    1,\n"
            "    {\n"
            "      \"b\": null\n"
            "    }\n"
            "  ],\n"
            "  \"c\": {},\n"
            "  \"d\": [],\n"
            "  \"e\": \"x\"\n"
            "}");
  EXPECT_EQ(to_indented(*parse(R"({"a":true})"), "\t"), "{\n\t\"a\": true\n}");
  EXPECT_EQ(to_indented(Value(Object()), "  "), "{}");
}

TEST(JsonWriter, EscapesOnlyQuoteBackslashAndControls) {
  std::string text = "\"\\/\x7F\b\t\n\f\r";
  text.push_back('\0');
  text += "\x01\x1F中";
  EXPECT_EQ(quote(text), R"("\"\\/)"
                         "\x7F"
                         R"(\b\t\n\f\r\u0000\u0001\u001f中")");
}

// Exact equality catches any rounding loss, and signbit catches a dropped minus on -0.0, which
// compares equal to 0.0. NaN has no JSON form and is written as null.
TEST(JsonWriter, DoublesReadBackExactlyAndStayFloatingPoint) {
  const double samples[] = {
      0.1,   1.0 / 3.0, 1e300, -2.5e-308, 123456789.0, 5e-324, std::numeric_limits<double>::max(),
      100.0, -0.0};
  for (double d : samples) {
    std::string text = format_double(d);
    SCOPED_TRACE(text);
    auto back = parse(text);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->kind(), Kind::DOUBLE);
    EXPECT_EQ(back->as_double(), d);
    EXPECT_EQ(std::signbit(back->as_double()), std::signbit(d));
  }
  EXPECT_EQ(format_double(1.0), "1.0");
  EXPECT_EQ(format_double(std::nan("")), "null");
}

// The shortest digits, with a decimal point; an exponent outside 1e-6 up to 1e21, as JavaScript
// writes numbers.
TEST(JsonWriter, DoublesAreWrittenShortestWithADecimalPoint) {
  // 9.99e20 is written out in full but 1e21 switches to exponent form; 0.000001 stays plain while
  // 9.99e-7 and 1e-7 do not. A mantissa without fraction digits still gets ".0", as in "1.0e-7"
  // against "1.5e-7". Positive exponents carry "+", negative ones do not.
  const std::pair<double, const char*> cases[] = {
      {100000.0, "100000.0"},
      {0.001, "0.001"},
      {-2.5e-3, "-0.0025"},
      {123456789.25, "123456789.25"},
      {0.1, "0.1"},
      {2.0, "2.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {9.99e20, "999000000000000000000.0"},
      {1e21, "1.0e+21"},
      {-1e21, "-1.0e+21"},
      {1e22, "1.0e+22"},
      {0.000001, "0.000001"},
      {-0.00000123, "-0.00000123"},
      {9.99e-7, "9.99e-7"},
      {1e-7, "1.0e-7"},
      {1.5e-7, "1.5e-7"},
      {1.5e-20, "1.5e-20"},
      {1.5e300, "1.5e+300"},
      {1e300, "1.0e+300"},
      {-1.5e300, "-1.5e+300"},
      {2.5e-300, "2.5e-300"},
      {-2.5e-300, "-2.5e-300"},
      {5e-324, "5.0e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {-1.7976931348623157e308, "-1.7976931348623157e+308"},
  };
  for (const auto& [value, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(format_double(value), text);
    Object object;
    object.set("v", value);
    // The same text must appear when the double is an object member, so to_compact and
    // format_double agree.
    EXPECT_EQ(to_compact(Value(object)), std::string(R"({"v":)") + text + "}");
    auto back = parse(text);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->kind(), Kind::DOUBLE);
    EXPECT_EQ(back->as_double(), value);
    EXPECT_EQ(std::signbit(back->as_double()), std::signbit(value));
  }
}

// Member order, nested empty containers and the largest 64-bit unsigned integer all survive parse
// then to_compact unchanged; the integer is not turned into a double.
TEST(JsonWriter, CompactRoundTripsText) {
  const char* texts[] = {R"({"z":1,"a":[true,false,null,-3,2.5,"s"],"m":{"k":{}}})", R"([])",
                         R"("x")", R"(18446744073709551615)"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    auto value = parse(text);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(to_compact(*value), text);
  }
}

}  // namespace
}  // namespace connector::json
