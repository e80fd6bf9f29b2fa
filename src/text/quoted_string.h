// The double-quoted string that JSON and TOML basic strings share: '"' and '\' escaped, the short
// escapes \b \t \n \f \r, every other control character as \u00XX. Other bytes are copied as they
// are, so UTF-8 text stays UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "text/ascii.h"

namespace connector::text {

struct QuoteStyle {
  // TOML forbids U+007F in a basic string; JSON leaves it as it is.
  bool escape_delete = false;
  HexCase hex_letters = HexCase::LOWER;  // of the \u00XX escapes
};

void append_quoted_string(std::string& out, std::string_view text, QuoteStyle style);

}  // namespace connector::text
