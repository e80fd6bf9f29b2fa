// What the reader accepts, what it decodes, and where it says a refused document goes wrong.
#include "toml/parser.h"

#include <gtest/gtest.h>

#include <cmath>

#include "toml/render.h"

namespace connector::toml {
namespace {

// One refused document: its text, the byte offset the error must report, and the exact expected
// message.
struct RefusalCase {
  const char* name;
  std::string text;
  std::size_t offset;
  std::string message;
};

// The message says what was expected and what was found; the offset points at the fault's start.
TEST(TomlParser, RefusesWithMessageAndOffset) {
  // Offsets count bytes from the start of the text. In missing_value, 10 is the line feed after "b
  // = ", where a value should begin. In short_unicode_escape, 9 is the quote that stands where a
  // fourth digit was expected. In short_long_escape_at_end, 11 equals the text size. Escape faults
  // point at the backslash, and key and header faults at the start of the second definition.
  const RefusalCase cases[] = {
      {"missing_value", "a = 1\nb = \n", 10, "expected a value after '=', found a line feed"},
      {"missing_equals", "a = 1\nb 2\n", 8, "expected '=' after the key, found '2'"},
      {"text_after_value", "a = 1 2\n", 6, "expected a line end after the value, found '2'"},
      {"table_twice", "[a]\n[a]\n", 4, "table [a] is defined more than once"},
      {"key_twice", "a = 1\na = 2\n", 6, "duplicate key a"},
      {"dotted_key_twice", "a.b = 1\na.b = 2\n", 8, "duplicate key a.b"},
      {"extends_inline_table", "a = {b = 1}\na.c = 2\n", 12,
       "cannot add key a.c: a already holds an inline table, which cannot be extended"},
      {"header_under_inline_table", "a = {b = 1}\n[a.c]\n", 12,
       "cannot define table a.c: a already holds an inline table, which cannot be extended"},
      {"header_redefines_dotted", "a.b = 1\n[a]\n", 8,
       "table [a] is already defined by dotted keys"},
      {"dotted_extends_header_table", "[a.b]\n[a]\nb.c = 1\n", 10,
       "cannot add key b.c with a dotted key: table b is defined by its own header"},
      {"array_of_tables_over_array", "a = []\n[[a]]\n", 7,
       "cannot define [[a]]: the key already holds a array"},
      {"table_over_array_of_tables", "[[a]]\n[a]\n", 6,
       "[a] is already defined as an array of tables"},
      {"value_under_string", "a = 'x'\na.b = 1\n", 8,
       "cannot add key a.b: a already holds a string"},
      {"inline_duplicate", "t = {a = 1, a = 2}\n", 12, "duplicate key a in an inline table"},
      {"inline_trailing_comma", "t = {a = 1,}\n", 11,
       "a trailing comma is not allowed in an inline table"},
      {"inline_line_break", "t = {a = 1\n}\n", 10,
       "an inline table must stay on one line: expected ',' or '}', found a line feed"},
      {"bad_escape", "s = \"a\\qb\"\n", 6, "invalid escape sequence '\\q'"},
      {"surrogate_escape", "s = \"\\uD800\"\n", 5, "escape \\uD800 is not a Unicode scalar value"},
      {"surrogate_escape_last", "s = \"\\uDFFF\"\n", 5,
       "escape \\uDFFF is not a Unicode scalar value"},
      {"long_surrogate_escape_first", "s = \"a\\U0000D800\"\n", 6,
       "escape \\U0000D800 is not a Unicode scalar value"},
      {"long_surrogate_escape_last", "s = \"\\U0000DFFF\"\n", 5,
       "escape \\U0000DFFF is not a Unicode scalar value"},
      {"surrogate_escape_in_multiline_string", "s = \"\"\"\n\\uDFFF\"\"\"\n", 8,
       "escape \\uDFFF is not a Unicode scalar value"},
      {"surrogate_escape_in_key", "\"\\uD800\" = 1\n", 1,
       "escape \\uD800 is not a Unicode scalar value"},
      {"surrogate_escape_last_in_dotted_key", "a.\"\\uDFFF\" = 1\n", 3,
       "escape \\uDFFF is not a Unicode scalar value"},
      {"long_surrogate_escape_in_header", "[\"\\U0000D800\"]\n", 2,
       "escape \\U0000D800 is not a Unicode scalar value"},
      {"long_surrogate_escape_last_in_inline_key", "t = {\"\\U0000DFFF\" = 1}\n", 6,
       "escape \\U0000DFFF is not a Unicode scalar value"},
      {"short_unicode_escape", "s = \"\\u12\"\n", 9,
       "expected 4 hexadecimal digits in a Unicode escape, found '\"'"},
      {"short_long_escape_at_end", "s = \"\\U0001", 11,
       "expected 8 hexadecimal digits in a Unicode escape, found end of input"},
      {"letter_after_short_escape", "s = \"\\u12\xC3\xA9\"\n", 9,
       "expected 4 hexadecimal digits in a Unicode escape, found '\xC3\xA9'"},
      {"emoji_after_short_escape", "s = \"\\u12\xF0\x9F\x98\x80\"\n", 9,
       "expected 4 hexadecimal digits in a Unicode escape, found '\xF0\x9F\x98\x80'"},
      {"escape_above_unicode", "s = \"\\U00110000\"\n", 5,
       "escape \\U00110000 is not a Unicode scalar value"},
      {"unterminated_string", "s = \"abc\n", 8,
       "a single-line string cannot hold a line end; use a multi-line string or \\n"},
      {"control_in_comment", "# a\x01\n", 3,
       "control character U+0001 is not allowed in a comment"},
      {"lone_carriage_return", "a = 1\rb = 2\n", 5,
       "a carriage return must be followed by a line feed"},
      {"leading_zero", "n = 012\n", 4, "leading zeros are not allowed in 012"},
      {"double_underscore", "n = 1__0\n", 5,
       "an underscore in a number must stand between two digits"},
      {"signed_hex", "n = -0x1\n", 4, "a hexadecimal, octal or binary integer cannot have a sign"},
      {"integer_overflow", "n = 9223372036854775808\n", 4,
       "integer 9223372036854775808 does not fit in 64 bits"},
      {"bad_date", "d = 2023-02-29\n", 4, "invalid date 2023-02-29"},
      {"time_without_seconds", "t = 07:32\n", 9,
       "expected ':' between minute and second, found a line feed"},
      {"invalid_utf8", "s = \"\xff\"\n", 5, "invalid UTF-8 byte sequence"},
      {"bom_not_at_start", "a = 1\n\xEF\xBB\xBF", 6,
       "expected a key, a table header or a comment, found '\xEF\xBB\xBF'"},
      {"empty_header", "[]\n", 1, "expected a key, found ']'"},
      {"unclosed_array_header", "[[a]\n", 4,
       "expected ']]' to close the array-of-tables header, found a line feed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = parse_document(c.text);
    ASSERT_FALSE(doc);
    // Messages are compared whole, so rewording one in the reader means updating this table.
    EXPECT_EQ(doc.error().message, c.message);
    EXPECT_EQ(doc.error().offset, c.offset);
  }
}

// Documents nesting deeper than the limit are refused instead of exhausting the stack.
TEST(TomlParser, RefusesExcessiveNesting) {
  // One level past the limit in each of the three ways depth grows: 129 nested arrays, a header
  // key of 129 parts, and a dotted key of 129 parts.
  std::string arrays =
      "a = " + std::string(MAX_NESTING_DEPTH + 1, '[') + std::string(MAX_NESTING_DEPTH + 1, ']');
  std::string header = "[a";
  for (int i = 0; i < MAX_NESTING_DEPTH; ++i) header += ".a";
  header += "]\n";
  std::string dotted = "a";
  for (int i = 0; i < MAX_NESTING_DEPTH; ++i) dotted += ".a";
  dotted += " = 1\n";
  for (const std::string& text : {arrays, header, dotted}) {
    auto doc = parse_document(text);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().message, "the document nests deeper than 128 levels");
  }
  // 127 nested arrays are accepted, so the limit does not cut in early.
  std::string deep_but_allowed =
      "a = " + std::string(MAX_NESTING_DEPTH - 1, '[') + std::string(MAX_NESTING_DEPTH - 1, ']');
  EXPECT_TRUE(parse_document(deep_but_allowed));
}

// std::get throws if the key holds a table rather than a value, which fails the test.
const Value& root_value(const Document& doc, std::string_view key) {
  return std::get<Value>(*find(doc.root, key));
}

TEST(TomlParser, DecodesScalars) {
  // neg is the most negative 64-bit integer, which has no positive counterpart, written with
  // underscores. big reads as infinity rather than being refused.
  auto doc = parse_document(
      "hex = 0xDEAD_beef\n"
      "oct = 0o755\n"
      "bin = 0b1101\n"
      "neg = -9_223_372_036_854_775_808\n"
      "exp = 6.626e-34\n"
      "big = 1e400\n"
      "ninf = -inf\n"
      "nan = +nan\n"
      "esc = \"tab\\tquote\\\" \\u00e9 \\U0001F600\"\n"
      "near_surrogates = \"\\uD7FF\\uE000\\U0000D7FF\\U0000E000\\U0010FFFF\"\n"
      "lit = 'C:\\Users\\x'\n"
      "ml = \"\"\"\n  one \\\n    two\"\"\"\"\"\n"
      "mll = '''\nraw \\n'''\n"
      "odt = 1979-05-27 07:32:00.5-07:00\n"
      "ld = 1979-05-27\n"
      "lt = 00:32:00.999999\n"
      "crlf = \"\"\"\r\none\r\ntwo\"\"\"\r\n");
  ASSERT_TRUE(doc) << doc.error().message;
  EXPECT_EQ(std::get<Integer>(root_value(*doc, "hex").data).value, 0xDEADBEEF);
  EXPECT_EQ(std::get<Integer>(root_value(*doc, "oct").data).value, 0755);
  EXPECT_EQ(std::get<Integer>(root_value(*doc, "bin").data).value, 13);
  EXPECT_EQ(std::get<Integer>(root_value(*doc, "neg").data).value, INT64_MIN);
  EXPECT_DOUBLE_EQ(std::get<Float>(root_value(*doc, "exp").data).value, 6.626e-34);
  EXPECT_TRUE(std::isinf(std::get<Float>(root_value(*doc, "big").data).value));
  EXPECT_EQ(std::get<Float>(root_value(*doc, "ninf").data).value, -INFINITY);
  EXPECT_TRUE(std::isnan(std::get<Float>(root_value(*doc, "nan").data).value));
  EXPECT_EQ(std::get<String>(root_value(*doc, "esc").data).value,
            "tab\tquote\" \xC3\xA9 \xF0\x9F\x98\x80");
  EXPECT_EQ(std::get<String>(root_value(*doc, "near_surrogates").data).value,
            "\xED\x9F\xBF\xEE\x80\x80\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF");
  EXPECT_EQ(std::get<String>(root_value(*doc, "lit").data).value, "C:\\Users\\x");
  // The line end right after the opening delimiter is dropped, and the line-ending backslash
  // removes the following line end and indentation. Of the five closing quotes, the first two are
  // content.
  EXPECT_EQ(std::get<String>(root_value(*doc, "ml").data).value, "  one two\"\"");
  // Literal strings keep backslashes, so \n stays as two characters.
  EXPECT_EQ(std::get<String>(root_value(*doc, "mll").data).value, "raw \\n");
  // Line ends inside a multi-line string read as LF; the written form keeps CR LF.
  EXPECT_EQ(std::get<String>(root_value(*doc, "crlf").data).value, "one\ntwo");
  // repr keeps the value's text as written, so CR LF survives there while the decoded value has
  // LF.
  EXPECT_EQ(root_value(*doc, "crlf").repr, "\"\"\"\r\none\r\ntwo\"\"\"");
  const auto& odt = std::get<Datetime>(root_value(*doc, "odt").data);
  ASSERT_TRUE(odt.date && odt.time && odt.offset);
  // .5 is stored as 500000000 nanoseconds with one fraction digit recorded, and -07:00 becomes
  // -420 minutes.
  EXPECT_EQ(odt.time->nanosecond, 500000000u);
  EXPECT_EQ(odt.time->fraction_digits, 1);
  EXPECT_EQ(odt.offset->minutes, -420);
  const auto& ld = std::get<Datetime>(root_value(*doc, "ld").data);
  // A local date has no time, and a local time has neither a date nor an offset.
  EXPECT_TRUE(ld.date && !ld.time);
  const auto& lt = std::get<Datetime>(root_value(*doc, "lt").data);
  EXPECT_TRUE(!lt.date && lt.time && !lt.offset);
}

// The structure the rules of the standard give: implicit parents, dotted tables, arrays of tables.
TEST(TomlParser, BuildsTables) {
  auto doc = parse_document(
      "[fruit]\n"
      "apple.color = 'red'\n"
      "[fruit.apple.texture]\n"
      "smooth = true\n"
      "[[fruit.seeds]]\n"
      "n = 1\n"
      "[[fruit.seeds]]\n"
      "n = 2\n"
      "[x.y.z]\n"
      "[x]\n"
      "[p.q]\n"
      "[p]\n"
      "q.r = 1\n");
  ASSERT_FALSE(doc) << "q is defined by its own header, so a dotted key cannot extend it";
  // Without the p lines the document is accepted: a header [x] after [x.y.z] defines the x that
  // the deeper header had only implied.
  doc = parse_document(
      "[fruit]\n"
      "apple.color = 'red'\n"
      "[fruit.apple.texture]\n"
      "smooth = true\n"
      "[[fruit.seeds]]\n"
      "n = 1\n"
      "[[fruit.seeds]]\n"
      "n = 2\n"
      "[x.y.z]\n"
      "[x]\n"
      "y.k = 1\n");
  ASSERT_TRUE(doc) << doc.error().message;
  const auto& fruit = std::get<Table>(*find(doc->root, "fruit"));
  // fruit has its own header, apple was made by the dotted key apple.color, and texture by its own
  // header under apple.
  EXPECT_FALSE(fruit.implicit);
  const auto& apple = std::get<Table>(*find(fruit, "apple"));
  EXPECT_TRUE(apple.dotted);
  EXPECT_FALSE(std::get<Table>(*find(apple, "texture")).dotted);
  // Each [[fruit.seeds]] header appends one table.
  EXPECT_EQ(std::get<ArrayOfTables>(*find(fruit, "seeds")).tables.size(), 2u);
  const auto& x = std::get<Table>(*find(doc->root, "x"));
  EXPECT_FALSE(x.implicit);
  // y was only a parent of [x.y.z]; the dotted key in [x] defines it.
  const auto& y = std::get<Table>(*find(x, "y"));
  EXPECT_TRUE(y.dotted);
  EXPECT_TRUE(find(y, "z") && find(y, "k"));
}

TEST(TomlParser, ParsesStandaloneValuesWithoutDecor) {
  // The white space around a standalone value is accepted but not kept, so repr holds just the
  // literal and both decor parts are empty.
  auto value = parse_value("  'gpt-5'  ");
  ASSERT_TRUE(value);
  EXPECT_EQ(std::get<String>(value->data).value, "gpt-5");
  EXPECT_EQ(value->repr, "'gpt-5'");
  EXPECT_FALSE(value->decor.prefix || value->decor.suffix);
  auto table = parse_value("{ a = 1, b.c = [ 1,2 ] }");
  ASSERT_TRUE(table);
  // Spacing inside the value, such as "[ 1,2 ]", is rendered exactly as written.
  EXPECT_EQ(render_value(*table), "{ a = 1, b.c = [ 1,2 ] }");
  auto trailing = parse_value("1 2");
  ASSERT_FALSE(trailing);
  EXPECT_EQ(trailing.error().message, "expected the end of the value, found '2'");
  // The offset 2 points at the stray '2' after the value and its space.
  EXPECT_EQ(trailing.error().offset, 2u);
}

}  // namespace
}  // namespace connector::toml
