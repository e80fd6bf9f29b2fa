// String and number literals of JSON texts: https://www.rfc-editor.org/rfc/rfc8259
#include "jsonc/literal.h"
#include "text/ascii.h"
#include "text/utf16.h"
#include "text/utf8.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace connector::jsonc::detail {

namespace {

// Reads the four hexadecimal digits after "\u" at text[at]; -1 with `error` set on a fault.
long read_hex4(std::string_view text, std::size_t at, LiteralError& error) {
  // read_hex_digits reads at most four digits here; a count below four means the digit at at +
  // count is missing or is not hexadecimal.
  const text::HexDigits hex = text::read_hex_digits(text.substr(at), 4);
  if (hex.count == 4) return hex.value;
  const std::size_t stop = at + hex.count;
  error = stop >= text.size() ? LiteralError{"EOF while parsing a string", text.size()}
                              : LiteralError{"invalid escape", stop};
  return -1;
}

}  // namespace

// Each turn of the loop copies one run of plain bytes and then handles one quotation mark, control
// character or escape. The function returns only from inside the loop. With a null `decoded` it
// only checks the literal, which is how Parser::string calls it.
std::expected<std::size_t, LiteralError> scan_string(std::string_view text, std::string* decoded) {
  // text[0] is taken to be the opening quotation mark and is not checked here.
  std::size_t i = 1;  // after the opening quotation mark
  while (true) {
    // Copy the plain run up to the next quotation mark, reverse solidus or control character.
    std::size_t run = i;
    while (run < text.size()) {
      auto c = static_cast<unsigned char>(text[run]);
      // Bytes of 0x80 and above count as plain, so multi-byte UTF-8 sequences are copied as they
      // are. parse_tree checks UTF-8 before any literal is scanned.
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++run;
    }
    if (decoded) decoded->append(text.substr(i, run - i));
    i = run;
    if (i >= text.size())
      return std::unexpected(LiteralError{"EOF while parsing a string", text.size()});
    char c = text[i];
    // The length includes the closing mark. For the text "ab" in quotes, i is 3 at the closing
    // mark and 4 is returned.
    if (c == '"') return i + 1;
    if (c != '\\') {
      return std::unexpected(
          LiteralError{"control character (\\u0000-\\u001F) found while parsing a string", i});
    }
    // escape = %x5C ( %x22 / %x5C / %x2F / %x62 / %x66 / %x6E / %x72 / %x74 / %x75 4HEXDIG )
    std::size_t escape_at = i;
    // A backslash as the last byte leaves the literal unclosed.
    if (i + 1 >= text.size())
      return std::unexpected(LiteralError{"EOF while parsing a string", text.size()});
    char e = text[i + 1];
    i += 2;
    char simple = 0;
    switch (e) {
      case '"':
        simple = '"';
        break;
      case '\\':
        simple = '\\';
        break;
      case '/':
        simple = '/';
        break;
      case 'b':
        simple = '\b';
        break;
      case 'f':
        simple = '\f';
        break;
      case 'n':
        simple = '\n';
        break;
      case 'r':
        simple = '\r';
        break;
      case 't':
        simple = '\t';
        break;
      case 'u':
        break;
      default:
        // The offset points at the letter after the backslash, not at the backslash.
        return std::unexpected(LiteralError{"invalid escape", escape_at + 1});
    }
    if (simple) {
      if (decoded) *decoded += simple;
      continue;
    }
    LiteralError error;
    long unit = read_hex4(text, i, error);
    if (unit < 0) return std::unexpected(error);
    i += 4;
    std::uint32_t cp = static_cast<std::uint32_t>(unit);
    // A trailing surrogate without a leading one before it is refused at its backslash.
    if (text::is_trailing_surrogate(cp)) {
      return std::unexpected(LiteralError{"invalid unicode code point", escape_at});
    }
    if (text::is_leading_surrogate(cp)) {
      // A leading surrogate must be followed at once by an escaped trailing one; a string value
      // in UTF-8 cannot hold a lone surrogate.
      for (char expected : {'\\', 'u'}) {
        if (i >= text.size())
          return std::unexpected(LiteralError{"EOF while parsing a string", text.size()});
        if (text[i] != expected) {
          return std::unexpected(LiteralError{"lone leading surrogate in hex escape", escape_at});
        }
        ++i;
      }
      long low = read_hex4(text, i, error);
      if (low < 0) return std::unexpected(error);
      if (!text::is_trailing_surrogate(static_cast<std::uint32_t>(low))) {
        // i - 2 is the backslash of the second escape, so the error points there rather than at
        // the first one.
        return std::unexpected(LiteralError{"invalid unicode code point", i - 2});
      }
      i += 4;
      // The pair becomes one code point above U+FFFF, which append_utf8 then writes as UTF-8.
      cp = text::combine_surrogates(cp, static_cast<std::uint32_t>(low));
    }
    if (decoded) text::append_utf8(*decoded, cp);
  }
}

std::string decode_string(std::string_view literal) {
  std::string out;
  out.reserve(literal.size());
  (void)scan_string(literal, &out);
  return out;
}

// Text after the number does not count as an error. Scanning "12," returns 2 and leaves the comma
// to the caller.
std::expected<std::size_t, LiteralError> scan_number(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  // int = zero / ( digit1-9 *DIGIT )
  if (i >= text.size()) return std::unexpected(LiteralError{"EOF while parsing a value", i});
  // A leading zero ends the integer part: "0" and "0.5" pass, while "01" fails at the 1.
  if (text[i] == '0') {
    ++i;
    if (i < text.size() && text::is_ascii_digit(text[i]))
      return std::unexpected(LiteralError{"invalid number", i});
  } else if (text::is_ascii_digit(text[i])) {
    while (i < text.size() && text::is_ascii_digit(text[i])) ++i;
  } else {
    return std::unexpected(LiteralError{"invalid number", i});
  }
  // frac = decimal-point 1*DIGIT
  if (i < text.size() && text[i] == '.') {
    ++i;
    // "1." at the end of the text reports EOF, while "1.x" reports an invalid number at the x.
    if (i >= text.size()) return std::unexpected(LiteralError{"EOF while parsing a value", i});
    if (!text::is_ascii_digit(text[i])) return std::unexpected(LiteralError{"invalid number", i});
    while (i < text.size() && text::is_ascii_digit(text[i])) ++i;
  }
  // exp = e [ minus / plus ] 1*DIGIT
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i >= text.size()) return std::unexpected(LiteralError{"EOF while parsing a value", i});
    if (!text::is_ascii_digit(text[i])) return std::unexpected(LiteralError{"invalid number", i});
    while (i < text.size() && text::is_ascii_digit(text[i])) ++i;
  }
  return i;
}

bool is_number_text(std::string_view text) {
  if (text.empty() || !(text[0] == '-' || text::is_ascii_digit(text[0]))) return false;
  auto length = scan_number(text);
  // The length must cover the whole text, so "12 " and "1,2" are refused even though their first
  // part scans.
  return length && *length == text.size();
}

std::expected<json::Value, std::string> number_value(std::string_view text) {
  // Only texts without a fraction or exponent are tried as integers, so "1.0" and "1e2" always
  // become doubles.
  if (text.find_first_of(".eE") == std::string_view::npos) {
    bool negative = text[0] == '-';
    std::string_view digits = text.substr(negative ? 1 : 0);
    std::uint64_t magnitude = 0;
    // from_chars reports result_out_of_range above the uint64 maximum. Such a text, like
    // "18446744073709551616", then falls through to strtod_l.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (ec == std::errc() && end == digits.data() + digits.size()) {
      // "-0" takes this path and becomes unsigned 0, so its sign is lost.
      if (!negative || magnitude == 0)
        return json::Value(static_cast<unsigned long long>(magnitude));
      // Magnitudes beyond the signed range are held as floating point, as json::parse does.
      if (magnitude <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
        return json::Value(static_cast<long long>(0 - magnitude));
      }
    }
  }
  // strtod follows the process locale, which a GUI toolkit may have changed; read in "C".
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  // strtod_l needs a NUL-terminated string, which a string_view does not provide.
  std::string copy(text);
  double d = strtod_l(copy.c_str(), nullptr, c_locale);
  // Overflow such as "1e400" gives infinity and is refused. Underflow such as "1e-400" gives zero
  // or a subnormal and is accepted.
  if (std::isinf(d)) return std::unexpected(std::string("number out of range"));
  return json::Value(d);
}

}  // namespace connector::jsonc::detail
