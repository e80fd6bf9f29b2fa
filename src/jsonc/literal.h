// Internal to the jsonc module: scanning and decoding of string and number literals, shared by the
// parser, the tree's readers and the editor. Not part of the module's interface.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "json/value.h"

namespace connector::jsonc::detail {

// A literal's fault: what was expected or found, and its byte offset from the literal's start.
struct LiteralError {
  std::string description;
  std::size_t offset = 0;
};

// Scans the string literal that starts with the quotation mark at text[0] and returns its length,
// closing quotation mark included. Appends the decoded text to `decoded` when it is not null.
// https://www.rfc-editor.org/rfc/rfc8259#section-7
[[nodiscard]] std::expected<std::size_t, LiteralError> scan_string(std::string_view text,
                                                                   std::string* decoded);

// The decoded text of a string literal already checked by scan_string.
std::string decode_string(std::string_view literal);

// Scans the number that starts at text[0] (a minus sign or a digit) and returns its length.
//   number = [ minus ] int [ frac ] [ exp ]
// https://www.rfc-editor.org/rfc/rfc8259#section-6
[[nodiscard]] std::expected<std::size_t, LiteralError> scan_number(std::string_view text);

// True when the whole text is one number of the grammar above.
bool is_number_text(std::string_view text);

// The value of a number text: integers that fit stay integers (non-negative unsigned, negative
// signed), others become doubles. Fails with "number out of range" when the double is infinite.
[[nodiscard]] std::expected<json::Value, std::string> number_value(std::string_view text);

}  // namespace connector::jsonc::detail
