// Reads TOML 1.0 text into an editable document that keeps the text as written.
// https://toml.io/en/v1.0.0
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "toml/document.h"

namespace connector::toml {

// Deepest nesting of keys, arrays and inline tables that a document may have; deeper documents are
// refused rather than risking the stack.
inline constexpr int MAX_NESTING_DEPTH = 128;

struct ParseError {
  std::string message;  // what was expected and what was found, e.g. "expected '=' after the key,
                        // found ':'"
  std::size_t offset = 0;  // byte offset of the fault in the text
};

// Parses a whole document. A byte-order mark at the start is accepted and remembered. The line end
// that closes a key/value line or a header line is not kept: it renders as one line feed.
// Fails on invalid UTF-8, syntax errors and the standard's rules on redefinition, dotted keys,
// implicit tables and inline tables, with the byte offset of the fault.
[[nodiscard]] std::expected<Document, ParseError> parse_document(std::string_view text);

// Parses one value standing alone (spacing around it allowed), e.g. `"gpt-5"` or `{ a = 1 }`. The
// value keeps its written form; its own decor is cleared.
[[nodiscard]] std::expected<Value, ParseError> parse_value(std::string_view text);

}  // namespace connector::toml
