// The reader's refusals are shown to users inside the patchers' messages, so their wording and
// position are pinned here.
#include <gtest/gtest.h>

#include "json/reader.h"
#include "json/writer.h"

namespace connector::json {
namespace {

// One refusal: the text given to parse and the exact message the error must carry, with its
// 1-based line and column.
struct RefusalCase {
  const char* name;
  std::string_view input;
  std::string_view message;
};

// For EOF cases the column is one past the last character: "[1," has three, so the missing value
// is at column 4. Bad literals and escapes point at the offending character, as with "nul!" at its
// '!' in column 4. Out-of-range numbers point at the number's start, and surrogate errors at the
// escape's backslash (column 2). Trailing commas are reported at the closing bracket. Counting
// characters, "{\"中文\":1,}" puts the brace at column 9, where bytes would give 13.
const RefusalCase REFUSALS[] = {
    {"empty_text", "", "EOF while parsing a value at line 1 column 1"},
    {"only_whitespace", " \n ", "EOF while parsing a value at line 2 column 2"},
    {"open_list", "[", "EOF while parsing a list at line 1 column 2"},
    {"list_after_comma", "[1,", "EOF while parsing a value at line 1 column 4"},
    {"open_object", "{", "EOF while parsing an object at line 1 column 2"},
    {"object_after_key", "{\"a\"", "EOF while parsing an object at line 1 column 5"},
    {"object_after_comma", "{\"a\":1,", "EOF while parsing a value at line 1 column 8"},
    {"open_string", "\"abc", "EOF while parsing a string at line 1 column 5"},
    {"missing_colon", "{\"a\" 1}", "expected `:` at line 1 column 6"},
    {"list_missing_comma", "[1 2]", "expected `,` or `]` at line 1 column 4"},
    {"object_missing_comma", "{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
    {"bad_literal", "nul!", "expected ident at line 1 column 4"},
    {"truncated_literal", "tru", "EOF while parsing a value at line 1 column 4"},
    {"bare_word", "hello", "expected value at line 1 column 1"},
    {"byte_order_mark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
    {"bad_escape", "\"\\x\"", "invalid escape at line 1 column 3"},
    {"bad_hex_escape", "\"\\u12G4\"", "invalid escape at line 1 column 6"},
    {"short_hex_escape_at_end", "\"\\u12", "EOF while parsing a string at line 1 column 6"},
    {"leading_zero", "01", "invalid number at line 1 column 2"},
    {"minus_alone", "-x", "invalid number at line 1 column 2"},
    {"fraction_without_digits", "1.e5", "invalid number at line 1 column 3"},
    {"exponent_without_digits", "[1e]", "invalid number at line 1 column 4"},
    {"huge_number", "1e400", "number out of range at line 1 column 1"},
    {"control_character", "\"a\tb\"",
     "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
    {"unquoted_key", "{a:1}", "key must be a string at line 1 column 2"},
    {"trailing_comma_list", "[1,]", "trailing comma at line 1 column 4"},
    {"trailing_comma_object", "{\"a\":1,}", "trailing comma at line 1 column 8"},
    {"second_value", "{} {}", "trailing characters at line 1 column 4"},
    {"comment", "{} // x", "trailing characters at line 1 column 4"},
    {"lone_trailing_surrogate", "\"\\uDC00\"",
     "lone leading surrogate in hex escape at line 1 column 2"},
    {"surrogate_then_text", "\"\\uD800x\"", "unexpected end of hex escape at line 1 column 8"},
    {"surrogate_then_other_escape", "\"\\uD800\\n\"",
     "unexpected end of hex escape at line 1 column 9"},
    {"surrogate_pair_wrong", "\"\\uD800\\u0041\"",
     "lone leading surrogate in hex escape at line 1 column 2"},
    {"invalid_utf8_in_string", "\"\xFF\"", "invalid unicode code point at line 1 column 2"},
    // Columns count characters, not bytes.
    {"columns_in_characters", "{\"中文\":1,}", "trailing comma at line 1 column 9"},
    {"second_line", "{\n  \"a\": [1,]\n}", "trailing comma at line 2 column 11"},
    {"crlf_counts_cr_as_character", "{\r\n,}", "key must be a string at line 2 column 1"},
};

// Every case must be refused and its message compared whole, so any change to wording or position
// arithmetic fails here; SCOPED_TRACE names the case in the failure output.
TEST(JsonReader, RefusesWithDescriptionAndPosition) {
  for (const auto& c : REFUSALS) {
    SCOPED_TRACE(c.name);
    auto result = parse(c.input);
    // ASSERT, not EXPECT: a parse that wrongly succeeds has no error() to read, so the whole test
    // stops at that case.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), c.message);
  }
}

// 127 nested lists parse and 128 do not, with the error at column 128, the bracket opening the
// 128th level. The mixed text alternates 64 objects and 64 lists but is also unterminated, so only
// its refusal is checked, not the message.
TEST(JsonReader, RecursionLimitIsAtTheHundredTwentyEighthLevel) {
  std::string deepest_allowed = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse(deepest_allowed).has_value());
  std::string one_too_deep = std::string(128, '[') + std::string(128, ']');
  auto result = parse(one_too_deep);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "recursion limit exceeded at line 1 column 128");
  std::string mixed;
  for (int i = 0; i < 64; ++i) mixed += "{\"a\":[";
  EXPECT_FALSE(parse(mixed).has_value());
}

// An integer is UNSIGNED when it fits in 64 unsigned bits and SIGNED when it is negative and fits
// in 64 signed bits. Otherwise, or with a fraction or exponent, it is DOUBLE. The
// -9223372036854775809 case rounds to -9223372036854775808.0. "-0" reads as unsigned 0, but "-0.0"
// keeps its sign, and 1e-400 underflows to 0.0 rather than being refused.
TEST(JsonReader, NumbersKeepTheirClass) {
  struct NumberCase {
    const char* input;
    Kind kind;
    std::string_view printed;
  };
  const NumberCase cases[] = {
      {"0", Kind::UNSIGNED, "0"},
      {"18446744073709551615", Kind::UNSIGNED, "18446744073709551615"},
      {"18446744073709551616", Kind::DOUBLE, "18446744073709551616.0"},
      {"-1", Kind::SIGNED, "-1"},
      {"-9223372036854775808", Kind::SIGNED, "-9223372036854775808"},
      {"-9223372036854775809", Kind::DOUBLE, "-9223372036854775808.0"},
      {"-0", Kind::UNSIGNED, "0"},
      {"-0.0", Kind::DOUBLE, "-0.0"},
      {"1.50", Kind::DOUBLE, "1.5"},
      {"1E2", Kind::DOUBLE, "100.0"},
      {"1e-400", Kind::DOUBLE, "0.0"},
      {"0.1", Kind::DOUBLE, "0.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto value = parse(c.input);
    ASSERT_TRUE(value.has_value()) << value.error().message();
    EXPECT_EQ(value->kind(), c.kind);
    EXPECT_EQ(to_compact(*value), c.printed);
  }
  // Kind takes part in equality, so integer 1 and double 1.0 differ, while parsed -5 and 5 equal
  // Values built from plain ints.
  EXPECT_NE(*parse("1"), *parse("1.0"));
  EXPECT_EQ(*parse("-5"), Value(-5));
  EXPECT_EQ(*parse("5"), Value(5));
}

// A repeated key overwrites the value in the slot where the key first appeared, so "a" stays
// before "b" and ends with value 3.
TEST(JsonReader, DuplicateKeyKeepsFirstPositionAndLastValue) {
  auto value = parse(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(to_compact(*value), R"({"a":3,"b":2})");
  // Past 8 members the object is indexed by hash.
  value = parse(R"({"k0":0,"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k2":"x"})");
  // k0 to k8 make nine distinct members, one past 8, so the repeat of "k2" goes through the hashed
  // index and still lands in slot 2.
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(to_compact(*value),
            R"({"k0":0,"k1":1,"k2":"x","k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8})");
  // Lookup through the index must agree with the printed order and return the replacing string.
  EXPECT_EQ(value->as_object().find("k2")->as_string(), "x");
  // One key many times over: every copy lands on the same member.
  std::string text = "{";
  // 100000 copies of "a", then "b" and a last "a": the output has just two members, so repeats
  // never add entries and "a" keeps its first slot ahead of "b".
  for (int i = 0; i < 100000; ++i) text += "\"a\":1,";
  text += "\"b\":0,\"a\":2}";
  value = parse(text);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(to_compact(*value), R"({"a":2,"b":0})");
}

// Escapes, including a surrogate pair and the short forms, decode to raw bytes; the surrogate pair
// becomes one UTF-8 sequence, and text already in UTF-8 passes through unchanged.
TEST(JsonReader, DecodesEscapesAndKeepsUtf8) {
  auto value = parse(R"(["\u00e9\ud83d\ude00\/\b\f\n\r\t\"\\", "中文"])");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->as_array()[0].as_string(), "\xC3\xA9\xF0\x9F\x98\x80/\b\f\n\r\t\"\\");
  EXPECT_EQ(value->as_array()[1].as_string(), "中文");
}

}  // namespace
}  // namespace connector::json
