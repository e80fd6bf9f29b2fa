// Renders a document back to TOML text: untouched parts as written, new parts in the default form.
// https://toml.io/en/v1.0.0
#pragma once

#include <string>
#include <string_view>

#include "toml/document.h"

namespace connector::toml {

// Default spacing for nodes created by an edit: `key = value`, a blank line before a new header.
inline constexpr std::string_view DEFAULT_KEY_SUFFIX = " ";
inline constexpr std::string_view DEFAULT_VALUE_PREFIX = " ";
inline constexpr std::string_view DEFAULT_INLINE_KEY_PREFIX = " ";  // `{ a = 1, b = 2 }`
// The document's line end: it closes the lines an edit adds and makes the blank line before a new
// header (none when the header is first in the text).
[[nodiscard]] inline std::string_view line_break(bool crlf) { return crlf ? "\r\n" : "\n"; }

// The whole document. Every line keeps the line end it was read with, lines added by an edit take
// the document's, and a last line read without one gets none. Tables print in the order of their
// positions; a table without one follows the table before it depth-first. An implicit table prints
// no header while it holds only tables.
[[nodiscard]] std::string render_document(const Document& document);

// One value in its written form, without its own decor: `'C:\x'`, `0xFF`, `[ 1, 2 ]`.
[[nodiscard]] std::string render_value(const Value& value);

// A key as a bare key when it can be one, else as a basic string: `model`, `"a.b"`, `""`.
[[nodiscard]] std::string render_key(std::string_view name);

// A string as a basic string with the escapes the standard requires: `"a\"b"`.
[[nodiscard]] std::string render_basic_string(std::string_view text);

}  // namespace connector::toml
