#include "text/quoted_string.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace connector::text {
namespace {

using namespace std::string_view_literals;

TEST(QuotedString, EscapesQuotesBackslashesAndControlCharactersOnly) {
  const QuoteStyle json{.escape_delete = false, .hex_letters = HexCase::LOWER};
  const QuoteStyle toml{.escape_delete = true, .hex_letters = HexCase::UPPER};
  struct Case {
    std::string_view text;
    std::string_view as_json;
    std::string_view as_toml;
  };
  const Case cases[] = {
      {"", R"("")", R"("")"},
      {"plain", R"("plain")", R"("plain")"},
      {R"(a"b\c)", R"("a\"b\\c")", R"("a\"b\\c")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")", R"("\b\t\n\f\r")"},
      {"\x00\x01\x1b\x1f"sv, R"("\u0000\u0001\u001b\u001f")", R"("\u0000\u0001\u001B\u001F")"},
      {"a\x7f", "\"a\x7f\"", R"("a\u007F")"},
      {"中文 é ", "\"中文 é \"", "\"中文 é \""},
      {"\xff\xfe", "\"\xff\xfe\"", "\"\xff\xfe\""},
  };
  for (const Case& c : cases) {
    // The "kept:" prefix shows that the function appends to the string and leaves what was already
    // there.
    std::string out = "kept:";
    append_quoted_string(out, c.text, json);
    EXPECT_EQ(out, "kept:" + std::string(c.as_json)) << c.as_json;
    out.clear();
    append_quoted_string(out, c.text, toml);
    EXPECT_EQ(out, c.as_toml) << c.as_toml;
  }
}

}  // namespace
}  // namespace connector::text
