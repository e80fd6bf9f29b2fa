// The JSON-with-comments reader of VS Code settings: RFC 8259 JSON plus line comments, block
// comments and a comma after the last member or element. Nothing else is relaxed: names must be
// quoted strings, commas between members are required, and single quotes, hexadecimal numbers, a
// leading plus sign, NaN, Infinity and other white space than space, tab, line feed and carriage
// return are refused. A byte-order mark is refused too: callers remove it first.
#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "json/reader.h"
#include "json/value.h"
#include "jsonc/syntax_tree.h"

namespace connector::jsonc {

// Description, byte offset, line and column of a refusal; message() gives
// "<description> at line L column C".
using ParseError = json::ParseError;

// Deepest nesting of arrays and objects that is read; one more level is refused.
inline constexpr int MAX_DEPTH = json::MAX_DEPTH;

// Parses the text into a lossless syntax tree (render() gives the text back byte for byte).
// Descriptions are those of json::parse without "trailing comma", plus "invalid UTF-8",
// "EOF while parsing a comment" and "expected `/` or `*` after `/`".
[[nodiscard]] std::expected<SyntaxTree, ParseError> parse_tree(std::string_view text);

// Parses the text into its JSON value; no value (std::nullopt) when the text holds only comments
// and white space, or nothing at all. Objects keep member order; a name given twice keeps its first
// position and takes the last value. Refusals as for parse_tree.
//   parse_value("// c\n{\"a\": [1, 2,],}")  ->  {"a":[1,2]}
[[nodiscard]] std::expected<std::optional<json::Value>, ParseError> parse_value(
    std::string_view text);

}  // namespace connector::jsonc
