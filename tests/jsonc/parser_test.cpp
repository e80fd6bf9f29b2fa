// The reader's accept/refuse table, its messages and positions, and its agreement with the strict
// JSON reader on JSONTestSuite.
#include "jsonc/parser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "json/reader.h"
#include "json/writer.h"
#include "support/test_support.h"

namespace connector::jsonc {
namespace {

// One row of the accept table: a label for SCOPED_TRACE, the input, and the compact rendering
// expected from both entry points; an empty compact means the call must succeed while yielding no
// value.
struct AcceptCase {
  const char* name;
  std::string_view text;
  std::string_view compact;  // empty: the text holds no value
};

// Some rows pin edge rules. The duplicate-name row expects {"a":3,"b":2}: the later value wins,
// but "a" keeps its first slot ahead of "b". In the numbers row, 1e-400 becomes 0.0, and
// 18446744073709551616 (one past the unsigned 64-bit range) falls back to a double. Both
// 18446744073709551615 and -9223372036854775808 stay integers.
const AcceptCase ACCEPTED[] = {
    {"line_comment_before_value", "// settings\n{}", "{}"},
    {"line_comments_everywhere",
     "// a\n{ // b\n\"k\" // c\n: // d\n1 // e\n, // f\n\"l\": [ // g\n2 // h\n, // i\n] // j\n} "
     "// k",
     R"({"k":1,"l":[2]})"},
    {"block_comments_everywhere",
     "/*a*/{/*b*/\"k\"/*c*/:/*d*/1/*e*/,/*f*/\"l\"/*g*/:/*h*/[/*i*/2/*j*/]/*k*/}/*l*/",
     R"({"k":1,"l":[2]})"},
    {"block_comment_over_lines", "/* one\n * two\n */[1]", "[1]"},
    {"block_comment_with_stars_and_slashes", "[1 /** / * //**/]", "[1]"},
    {"line_comment_ended_by_carriage_return", "[1, // c\r2]", "[1,2]"},
    {"line_comment_ended_by_crlf", "[1, // c\r\n2]", "[1,2]"},
    {"line_comment_at_end_without_line_break", "[1] // end", "[1]"},
    {"comment_markers_inside_strings", R"({"url": "http://x/*y*/", "c": "// no"})",
     R"({"url":"http://x/*y*/","c":"// no"})"},
    {"trailing_comma_in_array", "[1, 2,]", "[1,2]"},
    {"trailing_comma_in_object", R"({"a": 1,})", R"({"a":1})"},
    {"trailing_commas_nested_with_comments", "{\"a\": [1, /* c */ ], // d\n}", R"({"a":[1]})"},
    {"crlf_line_ends", "{\r\n  \"a\": 1,\r\n}\r\n", R"({"a":1})"},
    {"tabs", "{\n\t\"a\":\t[\t1\t]\n}", R"({"a":[1]})"},
    {"empty_text", "", ""},
    {"only_white_space", " \r\n\t\n", ""},
    {"only_a_line_comment", "// nothing here", ""},
    {"only_a_block_comment", "/* nothing */\n", ""},
    {"scalar_root", " 42 ", "42"},
    {"string_root", R"("s")", R"("s")"},
    {"null_root", "null", "null"},
    {"duplicate_name_keeps_first_position_and_last_value", R"({"a": 1, "b": 2, "a": 3})",
     R"({"a":3,"b":2})"},
    {"escapes", R"(["\u00e9\ud83d\ude00\n\/\"\\\b\f\r\t"])",
     "[\"\xC3\xA9\xF0\x9F\x98\x80\\n/\\\"\\\\\\b\\f\\r\\t\"]"},
    {"raw_utf8", "{\"\xE9\x80\x8F\xE6\x98\x8E\": \"\xE8\x89\xB2\"}",
     "{\"\xE9\x80\x8F\xE6\x98\x8E\":\"\xE8\x89\xB2\"}"},
    {"numbers",
     "[0, -0, 1.5, -2e3, 18446744073709551615, -9223372036854775808, 1e-400, 18446744073709551616]",
     "[0,0,1.5,-2000.0,18446744073709551615,-9223372036854775808,0.0,18446744073709551616.0]"},
    {"literals", "[true, false, null]", "[true,false,null]"},
};

// Each row goes through both entry points. parse_value must produce the compact value. parse_tree
// must give back the input byte for byte, and its root must convert to the same value.
TEST(JsoncParseAccepts, TableOfTexts) {
  for (const auto& c : ACCEPTED) {
    SCOPED_TRACE(c.name);
    auto value = parse_value(c.text);
    // ASSERT returns from the whole test, so a failing row hides the rows after it; SCOPED_TRACE
    // names the row that stopped the run.
    ASSERT_TRUE(value) << value.error().message();
    // An empty compact means a text with no value, such as "", white space or only comments;
    // success then carries an empty optional.
    if (c.compact.empty()) {
      EXPECT_FALSE(value->has_value());
    } else {
      ASSERT_TRUE(value->has_value());
      EXPECT_EQ(json::to_compact(**value), c.compact);
    }
    // The tree reads to the same value.
    auto tree = parse_tree(c.text);
    ASSERT_TRUE(tree);
    // render must reproduce the input exactly, so the tree has to keep comments, white space,
    // CR/LF and trailing commas.
    EXPECT_EQ(render(*tree), c.text);
    const Node* root = root_value(*tree);
    // root_value yields null when the text holds no value; mapping that to "" lets the same
    // compact column check empty rows.
    EXPECT_EQ(root ? json::to_compact(to_value(*root)) : "", c.compact);
  }
}

// Members stay in input order rather than sorted order, at every level: z stays before a, and y
// before b.
TEST(JsoncParseAccepts, ObjectsKeepMemberOrder) {
  auto value = parse_value(R"({"z": 1, "a": {"y": 2, "b": 3}, "m": 4})");
  ASSERT_TRUE(value && value->has_value());
  EXPECT_EQ(json::to_compact(**value), R"({"z":1,"a":{"y":2,"b":3},"m":4})");
}

// Exactly MAX_DEPTH nested arrays are accepted, and NestingBeyondTheLimit refuses MAX_DEPTH + 1,
// so together they pin the limit.
TEST(JsoncParseAccepts, NestingUpToTheLimit) {
  std::string deep = std::string(MAX_DEPTH, '[') + std::string(MAX_DEPTH, ']');
  auto value = parse_value(deep);
  EXPECT_TRUE(value) << value.error().message();
}

// message is the full text of error().message(): the description followed by " at line L column
// C", with line and column counted from 1.
struct RefuseCase {
  const char* name;
  std::string_view text;
  std::string_view message;
};

// Columns point where the reader stopped, not always at the start of the token. "[1 2]" reports
// column 4, the 2. "[5.]" reports column 4, past the dot. "tru" reports column 4, one past the
// end. "[1e400]" reports column 2, where the number begins. Vertical tab, form feed, no-break
// space and a byte order mark are refused rather than skipped as white space.
const RefuseCase REFUSED[] = {
    {"single_quoted_string", "['a']", "expected value at line 1 column 2"},
    {"single_quoted_name", "{'a': 1}", "key must be a string at line 1 column 2"},
    {"unquoted_name", "{a: 1}", "key must be a string at line 1 column 2"},
    {"number_as_name", "{1: 1}", "key must be a string at line 1 column 2"},
    {"hexadecimal_number", "[0x1F]", "expected `,` or `]` at line 1 column 3"},
    {"leading_plus", "[+1]", "expected value at line 1 column 2"},
    {"leading_decimal_point", "[.5]", "expected value at line 1 column 2"},
    {"trailing_decimal_point", "[5.]", "invalid number at line 1 column 4"},
    {"leading_zero", "[01]", "invalid number at line 1 column 3"},
    {"nan", "[NaN]", "expected value at line 1 column 2"},
    {"infinity", "[Infinity]", "expected value at line 1 column 2"},
    {"minus_infinity", "[-Infinity]", "invalid number at line 1 column 3"},
    {"number_out_of_range", "[1e400]", "number out of range at line 1 column 2"},
    {"undefined", "[undefined]", "expected value at line 1 column 2"},
    {"capitalised_literal", "True", "expected value at line 1 column 1"},
    {"truncated_literal", "tru", "EOF while parsing a value at line 1 column 4"},
    {"misspelt_literal", "nul1", "expected ident at line 1 column 4"},
    {"missing_comma_in_array", "[1 2]", "expected `,` or `]` at line 1 column 4"},
    {"missing_comma_in_object", "{\"a\": 1\n  \"b\": 2}", "expected `,` or `}` at line 2 column 3"},
    {"missing_comma_behind_a_comment", "{\"a\": 1 /* c */ \"b\": 2}",
     "expected `,` or `}` at line 1 column 17"},
    {"double_comma", "[1,,2]", "expected value at line 1 column 4"},
    {"two_trailing_commas", "[1,,]", "expected value at line 1 column 4"},
    {"comma_alone_in_array", "[,]", "expected value at line 1 column 2"},
    {"comma_alone_in_object", "{,}", "key must be a string at line 1 column 2"},
    {"missing_colon", "{\"a\" 1}", "expected `:` at line 1 column 6"},
    {"missing_value", "{\"a\": }", "expected value at line 1 column 7"},
    {"unterminated_block_comment", "{} /* x", "EOF while parsing a comment at line 1 column 8"},
    {"single_slash", "{} / x", "expected `/` or `*` after `/` at line 1 column 5"},
    {"slash_at_end", "{} /", "EOF while parsing a comment at line 1 column 5"},
    {"hash_comment", "# c\n{}", "expected value at line 1 column 1"},
    {"byte_order_mark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
    {"no_break_space", "{\xC2\xA0}", "key must be a string at line 1 column 2"},
    {"vertical_tab", "[1,\v2]", "expected value at line 1 column 4"},
    {"form_feed", "[1,\f2]", "expected value at line 1 column 4"},
    {"line_continuation_in_string", "\"a\\\nb\"", "invalid escape at line 1 column 4"},
    {"raw_line_break_in_string", "\"a\nb\"",
     "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
    {"escaped_single_quote", R"("\'")", "invalid escape at line 1 column 3"},
    {"hexadecimal_escape", R"("\x41")", "invalid escape at line 1 column 3"},
    {"short_unicode_escape", R"("\u12")", "invalid escape at line 1 column 6"},
    {"short_unicode_escape_at_end", R"("\u12)", "EOF while parsing a string at line 1 column 6"},
    {"leading_surrogate_then_no_trailing_one", R"("\ud800\u0041")",
     "invalid unicode code point at line 1 column 8"},
    {"lone_leading_surrogate", R"("\ud800")",
     "lone leading surrogate in hex escape at line 1 column 2"},
    {"lone_trailing_surrogate", R"("\udc00")", "invalid unicode code point at line 1 column 2"},
    {"invalid_utf8", "[\"\xFF\"]", "invalid UTF-8 at line 1 column 3"},
    {"overlong_utf8_in_comment", "// \xC0\xAF\n{}", "invalid UTF-8 at line 1 column 4"},
    {"two_values", "{} {}", "trailing characters at line 1 column 4"},
    {"unclosed_object", "{\"a\": 1", "EOF while parsing an object at line 1 column 8"},
    {"unclosed_array", "[1", "EOF while parsing a list at line 1 column 3"},
    {"unclosed_string", "\"abc", "EOF while parsing a string at line 1 column 5"},
    {"closing_bracket_only", "]", "expected value at line 1 column 1"},
    {"mismatched_brackets", "[1}", "expected `,` or `]` at line 1 column 3"},
};

// Both entry points must refuse every text with the identical message, so their error paths have
// to stay in step.
TEST(JsoncParseRefuses, TableOfTextsWithMessages) {
  for (const auto& c : REFUSED) {
    SCOPED_TRACE(c.name);
    auto value = parse_value(c.text);
    ASSERT_FALSE(value) << "accepted";
    EXPECT_EQ(value.error().message(), c.message);
    auto tree = parse_tree(c.text);
    ASSERT_FALSE(tree);
    EXPECT_EQ(tree.error().message(), c.message);
  }
}

// Only description is compared here, so the position of a depth error is left unpinned.
TEST(JsoncParseRefuses, NestingBeyondTheLimit) {
  std::string deep = std::string(MAX_DEPTH + 1, '[') + std::string(MAX_DEPTH + 1, ']');
  auto value = parse_value(deep);
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().description, "recursion limit exceeded");
  // Far deeper input is refused without exhausting the stack.
  std::string very_deep(100000, '[');
  EXPECT_FALSE(parse_tree(very_deep));
}

TEST(JsoncParseRefuses, ErrorCarriesOffsetLineAndColumn) {
  auto value = parse_value("{\n  \"\xE9\x80\x8F\": 1\n  \"b\": 2\n}");
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().offset, 15u);
  EXPECT_EQ(value.error().line, 3u);
  EXPECT_EQ(value.error().column, 3u);
}

// On strict JSON the reader must agree with the strict JSON reader, value for value; it departs
// only where comments and trailing commas are allowed, or where a text holds no value at all.
TEST(JsoncParseConformance, AgreesWithTheJsonReaderOnJsonTestSuite) {
  auto data = test::testdata_dir();
  // The shared testdata is optional; without it the conformance test skips rather than fails.
  if (!data) GTEST_SKIP() << "shared testdata not found (set CONNECTOR_TESTDATA)";
  auto folder = *data / "json-test-suite" / "test_parsing";
  if (!std::filesystem::is_directory(folder))
    GTEST_SKIP() << "no json-test-suite in " << data->string();
  // These n_ files are ones the strict reader must refuse and this reader must accept. The
  // trailing comment in each line shows the content that makes the difference.
  const std::set<std::string> relaxed = {
      "n_array_extra_comma.json",                   // ["",]
      "n_array_number_and_comma.json",              // [1,]
      "n_object_trailing_comma.json",               // {"id":0,}
      "n_object_trailing_comment.json",             // {"a":"b"}/**/
      "n_object_trailing_comment_slash_open.json",  // {"a":"b"}//
      "n_structure_no_data.json",                   // empty text
      "n_single_space.json",                        // white space only
      "n_structure_object_with_comment.json",       // {"a":/*comment*/"b"}
  };
  // Counting files guards against a folder that exists but is empty or incomplete; the check at
  // the end wants more than 300.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    std::string text = test::read_file(entry.path());
    auto strict = json::parse(text);
    auto value = parse_value(text);
    ++files;
    // Relaxed files skip the value comparison, because the strict reader has no value to compare
    // against.
    if (relaxed.contains(name)) {
      EXPECT_FALSE(strict);
      EXPECT_TRUE(value) << value.error().message();
      continue;
    }
    // The streamed message is built only on failure, when the two sides disagree, so error() is
    // read only from the side that refused.
    ASSERT_EQ(static_cast<bool>(value), static_cast<bool>(strict))
        << (value ? "jsonc accepts, json refuses: " + strict.error().message()
                  : "jsonc refuses: " + value.error().message());
    if (value) {
      // Strict acceptance means there is a value, so an empty result here would be a disagreement;
      // the texts with no value are all in relaxed.
      ASSERT_TRUE(value->has_value());
      EXPECT_EQ(json::to_compact(**value), json::to_compact(*strict));
      auto tree = parse_tree(text);
      ASSERT_TRUE(tree);
      // The tree must round-trip every suite text byte for byte, including the odd white space and
      // escapes in the i_ and y_ files.
      EXPECT_EQ(render(*tree), text);
      EXPECT_EQ(json::to_compact(to_value(*root_value(*tree))), json::to_compact(*strict));
    }
  }
  // The suite has more than 300 test_parsing files; a lower count means the data is partial.
  EXPECT_GT(files, 300);
}

}  // namespace
}  // namespace connector::jsonc
