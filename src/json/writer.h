// JSON printers: compact (records, manifests) and indented with a given unit (client files).
#pragma once

#include <string>
#include <string_view>

#include "json/value.h"

namespace connector::json {

// No spaces or line breaks: {"a":[1,2]}
std::string to_compact(const Value& value);
void write_compact(const Value& value, std::string& out);

// One member or element per line, each level indented by `unit`; empty containers as {} and [];
// ": " after keys; no line end after the last bracket. Line feeds only.
//   {
//     "a": [
//       1
//     ],
//     "b": {}
//   }
// `size_hint`, the expected length (such as the length of the text the value was read from), saves
// the copies and the memory peak of growing the output.
std::string to_indented(const Value& value, std::string_view unit, std::size_t size_hint = 0);

// A JSON string literal: only the quotation mark, the reverse solidus and U+0000..U+001F are
// escaped (\b \t \n \f \r, others as \u00XX with lower-case hex); everything else stays UTF-8.
void write_string(std::string_view text, std::string& out);
std::string quote(std::string_view text);

// The shortest fixed notation that reads back to the same double, always with a decimal point and
// never with an exponent: 100000.0, 0.00000015, -0.0 (so they read back as floating point).
// Non-finite values print as null.
std::string format_double(double value);

}  // namespace connector::json
