/*
 * Writes a text in double quotes, copying each run that needs no escape in one append and escaping
 * the other bytes one at a time.
 */
#include "text/quoted_string.h"

namespace connector::text {

void append_quoted_string(std::string& out, std::string_view text, QuoteStyle style) {
  out += '"';
  // Runs of characters that stand as they are are copied in one go.
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Bytes 0x80 and up continue the run, so UTF-8 sequences are copied whole; 0x7F is escaped
    // only when the style asks for it.
    if (c >= 0x20 && c != '"' && c != '\\' && (c != 0x7F || !style.escape_delete)) continue;
    out.append(text.data() + run_start, i - run_start);
    // The run restarts after the escaped byte, so the append after the loop copies only the tail.
    run_start = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += "\\u00";
        append_hex_byte(out, c, style.hex_letters);
    }
  }
  out.append(text.data() + run_start, text.size() - run_start);
  out += '"';
}

}  // namespace connector::text
