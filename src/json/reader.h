// Strict RFC 8259 reader: https://www.rfc-editor.org/rfc/rfc8259
// Refusals carry a short English description and the position of the fault.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "json/value.h"

namespace connector::json {

// Deepest nesting of arrays and objects that is read; one more level is refused.
inline constexpr int MAX_DEPTH = 127;

struct ParseError {
  std::string description;  // e.g. "trailing comma", "EOF while parsing an object"
  std::size_t offset = 0;   // byte offset of the fault (the text's length at its end)
  std::size_t line = 1;     // from 1
  std::size_t column = 1;   // from 1, in characters (Unicode scalar values)

  // "<description> at line L column C"
  std::string message() const;
};

// Reads one JSON text. Only space, tab, line feed and carriage return count as white space; a
// byte-order mark is not skipped. Integers that fit stay integers (non-negative as unsigned,
// negative as signed); other numbers become doubles ("number out of range" when infinite). A key
// repeated in one object keeps its first position and takes the last value.
// Descriptions: "EOF while parsing a list", "EOF while parsing an object", "EOF while parsing a
// string", "EOF while parsing a value", "expected `:`", "expected `,` or `]`", "expected `,` or
// `}`", "expected ident", "expected value", "invalid escape", "invalid number", "number out of
// range", "invalid unicode code point", "control character (\u0000-\u001F) found while parsing a
// string", "key must be a string", "lone leading surrogate in hex escape", "trailing comma",
// "trailing characters", "unexpected end of hex escape", "recursion limit exceeded".
[[nodiscard]] std::expected<Value, ParseError> parse(std::string_view text);

}  // namespace connector::json
