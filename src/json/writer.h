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

// The shortest text that reads back to the same double, always with a decimal point (so it reads
// back as floating point): fixed notation from 1e-6 up to, not including, 1e21, the bounds within
// which JavaScript writes numbers so (100000.0, 0.000001, -0.0), and an exponent beyond them
// (1.5e-7, 1.0e+21, 2.5e-300). Non-finite values print as null.
std::string format_double(double value);

}  // namespace connector::json
