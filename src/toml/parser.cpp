// A recursive-descent TOML 1.0 reader that records the text around every node.
// https://toml.io/en/v1.0.0 and its ABNF https://github.com/toml-lang/toml/blob/1.0.0/toml.abnf
#include "toml/parser.h"

#include <locale.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "text/ascii.h"
#include "text/utf8.h"
#include "toml/detail.h"
#include "toml/render.h"

namespace connector::toml {
namespace {

struct Failure {
  std::string message;
  std::size_t offset;
};

[[noreturn]] void fail(std::size_t offset, std::string message) {
  throw Failure{std::move(message), offset};
}

using detail::is_bare_key;
using detail::is_bare_key_char;

// `c` is a byte as 0 to 255, or -1 for the end of the text, which is no digit.
bool is_digit(int c) { return text::is_ascii_digit(static_cast<char>(c)); }
bool is_ws(int c) { return c == ' ' || c == '\t'; }
// Control characters that may not appear raw in comments and strings (tab is allowed).
bool is_forbidden_control(int c) {
  return (c >= 0 && c <= 0x08) || (c >= 0x0A && c <= 0x1F) || c == 0x7F;
}

// The text, or nothing when it is the default for its spot, which renders the same.
Text unless_default(std::string_view text, std::string_view default_text) {
  if (text == default_text) return {};
  return Text(text);
}

// The key as written, or nothing when it is the default form of its parts (`a.b`, `"a b"`).
// `scratch` is room for the default form.
Text written_key(std::string_view written, const std::vector<std::string>& names,
                 std::string& scratch) {
  if (names.size() == 1 && written == names[0] && is_bare_key(names[0])) return {};
  scratch.clear();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) scratch += '.';
    detail::append_key(scratch, names[i]);
  }
  if (scratch == written) return {};
  return Text(written);
}

std::string display_path(const std::vector<std::string>& names, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count && i < names.size(); ++i) {
    if (i) out += '.';
    out += render_key(names[i]);
  }
  return out;
}

const char* kind_word(const Value& value) {
  switch (value.data.index()) {
    case 0:
      return "string";
    case 1:
      return "integer";
    case 2:
      return "float";
    case 3:
      return "boolean";
    case 4:
      return "date-time";
    case 5:
      return "array";
    default:
      return "inline table";
  }
}

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap_year(year)) return 29;
  return DAYS[month - 1];
}

// Parses decimal text that from_chars reports out of range as the nearest double (an infinity or a
// zero), the way a C library does in the "C" locale.
double parse_out_of_range(const std::string& digits) {
  static locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  return strtod_l(digits.c_str(), nullptr, c_locale);
}

// What a date-time value opens with: a full date, or a local time of day.
enum class DatetimeStart { DATE, TIME };

struct Parser {
  explicit Parser(std::string_view source) : text(source) {}

  std::string_view text;
  std::size_t pos = 0;
  std::size_t next_line = 0;
  std::size_t next_header = 1;
  bool crlf = false;                    // the text's first line break is CR LF
  std::vector<std::string> line_names;  // the key of the current line, reused from line to line
  std::string scratch;                  // default forms to compare with the written ones, reused

  int peek(std::size_t ahead = 0) const {
    return pos + ahead < text.size() ? static_cast<unsigned char>(text[pos + ahead]) : -1;
  }
  bool at_end() const { return pos >= text.size(); }
  std::string slice(std::size_t from) const { return std::string(text.substr(from, pos - from)); }
  std::string_view view(std::size_t from) const { return text.substr(from, pos - from); }

  // "'x'", "end of input", "a line feed", "U+0007", ... for messages.
  std::string describe(std::size_t at) const {
    if (at >= text.size()) return "end of input";
    auto c = static_cast<unsigned char>(text[at]);
    if (c == '\n') return "a line feed";
    if (c == '\r') return "a carriage return";
    if (c == '\t') return "a tab";
    if (c == ' ') return "a space";
    if (c < 0x20 || c == 0x7F) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "U+%04X", c);
      return buf;
    }
    if (c < 0x80) return std::string("'") + static_cast<char>(c) + "'";
    std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    return "'" + std::string(text.substr(at, len)) + "'";
  }
  std::string found() const { return ", found " + describe(pos); }

  std::string_view skip_ws() {
    std::size_t start = pos;
    while (is_ws(peek())) ++pos;
    return text.substr(start, pos - start);
  }

  // A line end is LF or CR LF; a carriage return on its own is not allowed anywhere.
  bool newline() {
    if (peek() == '\n') {
      ++pos;
      return true;
    }
    if (peek() == '\r') {
      if (peek(1) != '\n') fail(pos, "a carriage return must be followed by a line feed");
      pos += 2;
      return true;
    }
    return false;
  }

  // comment = "#" *non-eol; stops before the line end.
  void comment() {
    ++pos;
    while (!at_end()) {
      int c = peek();
      if (c == '\n') return;
      if (c == '\r') {
        if (peek(1) == '\n') return;
        fail(pos, "a carriage return must be followed by a line feed");
      }
      if (is_forbidden_control(c))
        fail(pos, "control character " + describe(pos) + " is not allowed in a comment");
      ++pos;
    }
  }

  // After a key/value or a header: spacing, an optional comment, then a line end or the end. The
  // line end is given apart, as the document's or the other one.
  std::string_view rest_of_line(const char* after, LineEnd& end) {
    std::size_t start = pos;
    skip_ws();
    if (peek() == '#') comment();
    std::string_view rest = view(start);
    if (at_end()) {
      end = LineEnd::NONE;
    } else {
      bool cr = peek() == '\r';
      if (!newline()) fail(pos, std::string("expected a line end after ") + after + found());
      end = cr == crlf ? LineEnd::DOCUMENT : cr ? LineEnd::CRLF : LineEnd::LF;
    }
    return rest;
  }

  // Spacing, line ends and comments inside an array.
  void skip_array_space() {
    while (true) {
      if (is_ws(peek())) {
        ++pos;
      } else if (peek() == '#') {
        comment();
      } else if (!newline()) {
        return;
      }
    }
  }

  void check_depth(int depth, std::size_t at) const {
    if (depth > MAX_NESTING_DEPTH) {
      fail(at, "the document nests deeper than " + std::to_string(MAX_NESTING_DEPTH) + " levels");
    }
  }

  // ---- Keys
  // ----------------------------------------------------------------------------------------

  // simple-key = quoted-key / unquoted-key
  // Into `out`, whose storage is reused.
  void simple_key(std::string& out) {
    int c = peek();
    if (c == '"') {
      basic_string(out);
      return;
    }
    if (c == '\'') {
      literal_string(out);
      return;
    }
    std::size_t start = pos;
    while (is_bare_key_char(peek())) ++pos;
    if (pos == start) fail(pos, "expected a key" + found());
    out.assign(view(start));
  }

  // key = simple-key *( ws "." ws simple-key ); the spacing after the last part is left unread.
  std::vector<std::string> key_path(int depth) {
    std::vector<std::string> names;
    key_path(depth, names);
    return names;
  }

  // The same into `names`, whose storage is reused from line to line.
  void key_path(int depth, std::vector<std::string>& names) {
    std::size_t count = 0;
    // The strings of the previous key are overwritten rather than freed and made again.
    auto next = [&]() -> std::string& {
      if (count == names.size()) names.emplace_back();
      return names[count++];
    };
    simple_key(next());
    while (true) {
      std::size_t save = pos;
      skip_ws();
      if (peek() != '.') {
        pos = save;
        names.resize(count);
        return;
      }
      ++pos;
      skip_ws();
      check_depth(depth + static_cast<int>(count) + 1, pos);
      simple_key(next());
    }
  }

  // ---- Strings
  // -------------------------------------------------------------------------------------

  // escaped = escape ( %x22 / %x5C / %x62 / %x66 / %x6E / %x72 / %x74 / %x75 4HEXDIG / %x55 8HEXDIG
  // )
  void escape(std::string& out) {
    std::size_t start = pos;
    ++pos;  // the backslash
    int c = peek();
    switch (c) {
      case '"':
        out += '"';
        ++pos;
        return;
      case '\\':
        out += '\\';
        ++pos;
        return;
      case 'b':
        out += '\b';
        ++pos;
        return;
      case 'f':
        out += '\f';
        ++pos;
        return;
      case 'n':
        out += '\n';
        ++pos;
        return;
      case 'r':
        out += '\r';
        ++pos;
        return;
      case 't':
        out += '\t';
        ++pos;
        return;
      case 'u':
      case 'U': {
        std::size_t digits = c == 'u' ? 4 : 8;
        ++pos;
        std::uint32_t cp = 0;
        for (std::size_t i = 0; i < digits; ++i) {
          const int h = text::hex_digit_value(static_cast<char>(peek()));
          if (h < 0) {
            fail(pos, "expected " + std::to_string(digits) +
                          " hexadecimal digits in a Unicode escape" + found());
          }
          cp = cp * 16 + static_cast<std::uint32_t>(h);
          ++pos;
        }
        // "Any Unicode character may be escaped ... The escape codes must be Unicode scalar
        // values."
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
          fail(start, "escape " + std::string(text.substr(start, pos - start)) +
                          " is not a Unicode scalar value");
        }
        text::append_utf8(out, cp);
        return;
      }
      default: {
        std::string sequence = c >= 0x21 && c <= 0x7E
                                   ? std::string("'\\") + static_cast<char>(c) + "'"
                                   : "'\\' followed by " + describe(pos);
        fail(start, "invalid escape sequence " + sequence);
      }
    }
  }

  // basic-string = quotation-mark *basic-char quotation-mark
  std::string basic_string() {
    std::string out;
    basic_string(out);
    return out;
  }

  void basic_string(std::string& out) {
    std::size_t start = pos;
    ++pos;
    out.clear();
    while (true) {
      int c = peek();
      if (c == -1) fail(start, "unterminated string: expected '\"' before the end of input");
      if (c == '"') {
        ++pos;
        return;
      }
      if (c == '\\') {
        escape(out);
      } else if (c == '\n' || c == '\r') {
        fail(pos, "a single-line string cannot hold a line end; use a multi-line string or \\n");
      } else if (is_forbidden_control(c)) {
        fail(pos, "control character " + describe(pos) + " must be escaped in a string");
      } else {
        std::size_t run = pos;
        while (pos < text.size()) {
          int d = peek();
          if (d == '"' || d == '\\' || d == '\n' || d == '\r' || is_forbidden_control(d)) break;
          ++pos;
        }
        out.append(text.substr(run, pos - run));
      }
    }
  }

  // literal-string = apostrophe *literal-char apostrophe
  std::string literal_string() {
    std::string out;
    literal_string(out);
    return out;
  }

  void literal_string(std::string& out) {
    std::size_t start = pos;
    ++pos;
    std::size_t body = pos;
    while (true) {
      int c = peek();
      if (c == -1) fail(start, "unterminated string: expected \"'\" before the end of input");
      if (c == '\'') {
        out.assign(text.substr(body, pos - body));
        ++pos;
        return;
      }
      if (c == '\n' || c == '\r') {
        fail(pos, "a single-line string cannot hold a line end; use a multi-line string");
      }
      if (is_forbidden_control(c))
        fail(pos, "control character " + describe(pos) + " is not allowed in a literal string");
      ++pos;
    }
  }

  // The closing delimiter of a multi-line string may be preceded by one or two quotes of the body:
  // `"""a""""` is `a"`. Returns true when the string ends here.
  bool multiline_quotes(char quote, std::string& out) {
    std::size_t run = 0;
    while (peek(run) == quote) ++run;
    if (run < 3) {
      out.append(run, quote);
      pos += run;
      return false;
    }
    if (run > 5) fail(pos + 5, "too many quotes at the end of a multi-line string");
    out.append(run - 3, quote);
    pos += run;
    return true;
  }

  // ml-basic-string = ml-basic-string-delim [ newline ] ml-basic-body ml-basic-string-delim
  std::string multiline_basic_string() {
    std::size_t start = pos;
    pos += 3;
    // "A newline immediately following the opening delimiter will be trimmed."
    newline();
    std::string out;
    while (true) {
      int c = peek();
      if (c == -1)
        fail(start, "unterminated multi-line string: expected '\"\"\"' before the end of input");
      if (c == '"') {
        if (multiline_quotes('"', out)) return out;
      } else if (c == '\\') {
        // "When the last non-whitespace character on a line is an unescaped \, it will be trimmed
        // along with all whitespace (including newlines) up to the next non-whitespace character."
        std::size_t p = pos + 1;
        while (p < text.size() && is_ws(static_cast<unsigned char>(text[p]))) ++p;
        if (p < text.size() && (text[p] == '\n' || text[p] == '\r')) {
          pos = p;
          while (true) {
            if (is_ws(peek())) {
              ++pos;
            } else if (!newline()) {
              break;
            }
          }
        } else {
          escape(out);
        }
      } else if (c == '\n' || c == '\r') {
        // "TOML parsers should feel free to normalize newline to whatever makes sense for their
        // platform": a line end in the value reads as LF, as Rust's TOML readers do. The written
        // form keeps it as it was.
        newline();
        out += '\n';
      } else if (is_forbidden_control(c)) {
        fail(pos, "control character " + describe(pos) + " must be escaped in a string");
      } else {
        out += static_cast<char>(c);
        ++pos;
      }
    }
  }

  // ml-literal-string = ml-literal-string-delim [ newline ] ml-literal-body ml-literal-string-delim
  std::string multiline_literal_string() {
    std::size_t start = pos;
    pos += 3;
    newline();
    std::string out;
    while (true) {
      int c = peek();
      if (c == -1)
        fail(start, "unterminated multi-line string: expected \"'''\" before the end of input");
      if (c == '\'') {
        if (multiline_quotes('\'', out)) return out;
      } else if (c == '\n' || c == '\r') {
        newline();
        out += '\n';
      } else if (is_forbidden_control(c)) {
        fail(pos, "control character " + describe(pos) + " is not allowed in a literal string");
      } else {
        out += static_cast<char>(c);
        ++pos;
      }
    }
  }

  // ---- Numbers, booleans, dates
  // --------------------------------------------------------------------

  // Digits of `base` with single underscores between them; returns them without the underscores.
  std::string digits_with_underscores(std::string_view token, std::size_t& i, int base,
                                      std::size_t at, const char* what) {
    auto is_base_digit = [base](int c) {
      if (base == 16) return text::is_ascii_hex_digit(static_cast<char>(c));
      if (base == 8) return c >= '0' && c <= '7';
      if (base == 2) return c == '0' || c == '1';
      return is_digit(c);
    };
    std::string digits;
    bool after_digit = false;
    while (i < token.size()) {
      int c = static_cast<unsigned char>(token[i]);
      if (is_base_digit(c)) {
        digits += static_cast<char>(c);
        after_digit = true;
      } else if (c == '_') {
        // "each underscore must be surrounded by at least one digit on each side"
        if (!after_digit || i + 1 >= token.size() ||
            !is_base_digit(static_cast<unsigned char>(token[i + 1]))) {
          fail(at + i, std::string("an underscore in ") + what + " must stand between two digits");
        }
        after_digit = false;
      } else {
        break;
      }
      ++i;
    }
    if (digits.empty())
      fail(at + i, std::string("expected a digit in ") + what + ", found " + describe(at + i));
    return digits;
  }

  Value number(std::size_t start) {
    while (is_bare_key_char(peek()) || peek() == '.' || peek() == '+') ++pos;
    std::string_view token = text.substr(start, pos - start);
    Value value;
    // special-float = [ minus / plus ] ( inf / nan )
    std::string_view unsigned_token = token;
    bool negative = false;
    bool signed_ = false;
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
      negative = token[0] == '-';
      signed_ = true;
      unsigned_token.remove_prefix(1);
    }
    if (unsigned_token == "inf") {
      value.data = Float{negative ? -std::numeric_limits<double>::infinity()
                                  : std::numeric_limits<double>::infinity()};
      return value;
    }
    if (unsigned_token == "nan") {
      double nan = std::numeric_limits<double>::quiet_NaN();
      value.data = Float{negative ? -nan : nan};
      return value;
    }
    std::size_t digits_at = start + (signed_ ? 1 : 0);
    if (unsigned_token.empty() || !is_digit(static_cast<unsigned char>(unsigned_token[0]))) {
      fail(start, "expected a value, found '" + std::string(token) + "'");
    }
    if (unsigned_token.size() >= 2 && unsigned_token[0] == '0' &&
        (unsigned_token[1] == 'x' || unsigned_token[1] == 'o' || unsigned_token[1] == 'b')) {
      // hex-int, oct-int and bin-int carry no sign.
      if (signed_) fail(start, "a hexadecimal, octal or binary integer cannot have a sign");
      int base = unsigned_token[1] == 'x' ? 16 : unsigned_token[1] == 'o' ? 8 : 2;
      std::size_t i = 2;
      std::string digits =
          digits_with_underscores(unsigned_token, i, base, digits_at, "an integer");
      if (i != unsigned_token.size())
        fail(digits_at + i, "invalid character " + describe(digits_at + i) + " in an integer");
      std::uint64_t v = 0;
      for (char d : digits) {
        const int dv = text::hex_digit_value(d);
        if (v > (static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) -
                 static_cast<std::uint64_t>(dv)) /
                    static_cast<std::uint64_t>(base)) {
          fail(start, "integer " + std::string(token) + " does not fit in 64 bits");
        }
        v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(dv);
      }
      value.data = Integer{static_cast<std::int64_t>(v)};
      return value;
    }
    std::size_t i = 0;
    std::string int_digits = digits_with_underscores(unsigned_token, i, 10, digits_at, "a number");
    // "Leading zeros are not allowed."
    if (int_digits.size() > 1 && int_digits[0] == '0')
      fail(start, "leading zeros are not allowed in " + std::string(token));
    bool is_float = false;
    std::string normal = (negative ? "-" : "") + int_digits;
    if (i < unsigned_token.size() && unsigned_token[i] == '.') {
      ++i;
      normal += '.' + digits_with_underscores(unsigned_token, i, 10, digits_at,
                                              "the fraction of a float");
      is_float = true;
    }
    if (i < unsigned_token.size() && (unsigned_token[i] == 'e' || unsigned_token[i] == 'E')) {
      ++i;
      normal += 'e';
      if (i < unsigned_token.size() && (unsigned_token[i] == '+' || unsigned_token[i] == '-'))
        normal += unsigned_token[i++];
      normal +=
          digits_with_underscores(unsigned_token, i, 10, digits_at, "the exponent of a float");
      is_float = true;
    }
    if (i != unsigned_token.size())
      fail(digits_at + i, "invalid character " + describe(digits_at + i) + " in a number");
    if (is_float) {
      double d = 0;
      auto result = std::from_chars(normal.data(), normal.data() + normal.size(), d);
      if (result.ec == std::errc::result_out_of_range) d = parse_out_of_range(normal);
      value.data = Float{d};
      return value;
    }
    std::int64_t v = 0;
    auto result = std::from_chars(normal.data(), normal.data() + normal.size(), v);
    if (result.ec != std::errc())
      fail(start, "integer " + std::string(token) + " does not fit in 64 bits");
    value.data = Integer{v};
    return value;
  }

  int fixed_digits(int count, const char* what) {
    int v = 0;
    for (int i = 0; i < count; ++i) {
      if (!is_digit(peek()))
        fail(pos, std::string("expected ") + std::to_string(count) + " digits for the " + what +
                      found());
      v = v * 10 + (peek() - '0');
      ++pos;
    }
    return v;
  }

  void expect_char(char c, const char* what) {
    if (peek() != c) fail(pos, std::string("expected '") + c + "' " + what + found());
    ++pos;
  }

  // partial-time = time-hour ":" time-minute ":" time-second [ time-secfrac ]
  Time partial_time() {
    std::size_t at = pos;
    int hour = fixed_digits(2, "hour");
    expect_char(':', "between hour and minute");
    int minute = fixed_digits(2, "minute");
    expect_char(':', "between minute and second");
    int second = fixed_digits(2, "second");
    Time t;
    if (peek() == '.') {
      ++pos;
      std::size_t frac = pos;
      while (is_digit(peek())) ++pos;
      if (pos == frac) fail(pos, "expected digits after the '.' of the seconds" + found());
      // "If the value contains greater precision than the implementation can support, the
      // additional precision must be truncated, not rounded."
      std::uint32_t nanos = 0;
      for (std::size_t i = 0; i < 9; ++i) {
        nanos =
            nanos * 10 + (frac + i < pos ? static_cast<std::uint32_t>(text[frac + i] - '0') : 0);
      }
      t.nanosecond = nanos;
      t.fraction_digits = static_cast<std::uint8_t>(std::min<std::size_t>(pos - frac, 9));
    }
    // time-second allows 60 for a leap second.
    if (hour > 23 || minute > 59 || second > 60) fail(at, "invalid time " + slice(at));
    t.hour = static_cast<std::uint8_t>(hour);
    t.minute = static_cast<std::uint8_t>(minute);
    t.second = static_cast<std::uint8_t>(second);
    return t;
  }

  Value datetime(std::size_t start, DatetimeStart opening) {
    Datetime dt;
    if (opening == DatetimeStart::DATE) {
      int year = fixed_digits(4, "year");
      expect_char('-', "between year and month");
      int month = fixed_digits(2, "month");
      expect_char('-', "between month and day");
      int day = fixed_digits(2, "day");
      if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) {
        fail(start, "invalid date " + slice(start));
      }
      dt.date = Date{static_cast<std::int16_t>(year), static_cast<std::uint8_t>(month),
                     static_cast<std::uint8_t>(day)};
      // time-delim = "T" / %x20 ; "T", "t", or space
      bool has_time = false;
      if (peek() == 'T' || peek() == 't') {
        ++pos;
        has_time = true;
      } else if (peek() == ' ' && is_digit(peek(1)) && is_digit(peek(2)) && peek(3) == ':') {
        ++pos;
        has_time = true;
      }
      if (has_time) {
        dt.time = partial_time();
        // time-offset = "Z" / time-numoffset
        if (peek() == 'Z' || peek() == 'z') {
          ++pos;
          dt.offset = Offset{0, true};
        } else if (peek() == '+' || peek() == '-') {
          std::size_t at = pos;
          int sign = peek() == '-' ? -1 : 1;
          ++pos;
          int hours = fixed_digits(2, "offset hour");
          expect_char(':', "in the time offset");
          int minutes = fixed_digits(2, "offset minute");
          if (hours > 23 || minutes > 59) fail(at, "invalid time offset " + slice(at));
          dt.offset = Offset{static_cast<std::int16_t>(sign * (hours * 60 + minutes)), false};
        }
      }
    } else {
      dt.time = partial_time();
    }
    Value value;
    value.data = std::move(dt);
    return value;
  }

  // ---- Values
  // --------------------------------------------------------------------------------------

  // Keeps the text a scalar was written in, unless the default form gives that text anyway.
  void written_form(Value& v, std::size_t start) {
    std::string_view written = view(start);
    if (const auto* s = std::get_if<String>(&v.data)) {
      // A basic string without escapes or tabs is its own default form.
      bool plain = written.size() == s->value.size() + 2 && written.front() == '"' &&
                   std::none_of(written.begin(), written.end(),
                                [](char ch) { return ch == '\\' || ch == '\t'; });
      if (!plain) {
        scratch.clear();
        detail::append_basic_string(scratch, s->value);
        if (scratch != written) v.repr = written;
      }
      return;
    }
    scratch.clear();
    detail::append_value(scratch, v);
    if (scratch != written) v.repr = written;
  }

  // val = string / boolean / array / inline-table / date-time / float / integer
  Value value(int depth) {
    check_depth(depth, pos);
    std::size_t start = pos;
    int c = peek();
    if (c == '"') {
      Value v;
      v.data = String{text.substr(pos, 3) == "\"\"\"" ? multiline_basic_string() : basic_string()};
      written_form(v, start);
      return v;
    }
    if (c == '\'') {
      Value v;
      v.data = String{text.substr(pos, 3) == "'''" ? multiline_literal_string() : literal_string()};
      written_form(v, start);
      return v;
    }
    if (c == 't' || c == 'f') {
      std::string_view word = c == 't' ? "true" : "false";
      if (text.substr(pos, word.size()) != word) fail(pos, "expected a value" + found());
      pos += word.size();
      if (is_bare_key_char(peek()))
        fail(start, "expected a value, found '" + slice(start) + "...'");
      Value v;
      v.data = Boolean{c == 't'};
      return v;
    }
    if (c == '[') return array(depth + 1);
    if (c == '{') return inline_table(depth + 1);
    if (is_digit(c) || c == '+' || c == '-' || c == 'i' || c == 'n') {
      bool date = is_digit(c) && is_digit(peek(1)) && is_digit(peek(2)) && is_digit(peek(3)) &&
                  peek(4) == '-';
      bool time = is_digit(c) && is_digit(peek(1)) && peek(2) == ':';
      Value v = date || time ? datetime(start, date ? DatetimeStart::DATE : DatetimeStart::TIME)
                             : number(start);
      written_form(v, start);
      return v;
    }
    fail(pos, "expected a value" + found());
  }

  // array = array-open [ array-values ] ws-comment-newline array-close
  Value array(int depth) {
    std::size_t open = pos;
    ++pos;
    Array arr;
    // Room for a typical array at once rather than growing to it; the spare is given back below.
    arr.values.reserve(4);
    while (true) {
      std::size_t before = pos;
      skip_array_space();
      std::string_view prefix = view(before);
      if (peek() == ']') {
        arr.trailing = unless_default(prefix, "");
        ++pos;
        break;
      }
      if (at_end()) fail(open, "unterminated array: expected ']' before the end of input");
      Value element = value(depth);
      element.decor.prefix = unless_default(prefix, arr.values.empty() ? "" : " ");
      std::size_t after = pos;
      skip_array_space();
      element.decor.suffix = unless_default(view(after), "");
      arr.values.push_back(std::move(element));
      if (peek() == ',') {
        ++pos;
        arr.trailing_comma = true;
        continue;
      }
      arr.trailing_comma = false;
      if (peek() == ']') {
        ++pos;
        break;
      }
      if (at_end()) fail(open, "unterminated array: expected ']' before the end of input");
      fail(pos, "expected ',' or ']' after an array element" + found());
    }
    arr.values.shrink_to_fit();
    Value v;
    v.data = std::move(arr);
    return v;
  }

  // inline-table = inline-table-open [ inline-table-keyvals ] inline-table-close
  Value inline_table(int depth) {
    std::size_t open = pos;
    ++pos;
    InlineTable table;
    std::size_t before = pos;
    skip_ws();
    if (peek() == '}') {
      table.trailing = unless_default(view(before), "");
      ++pos;
      Value v;
      v.data = std::move(table);
      return v;
    }
    pos = before;
    while (true) {
      InlineEntry entry;
      std::size_t key_before = pos;
      skip_ws();
      entry.key.decor.prefix = unless_default(view(key_before), DEFAULT_INLINE_KEY_PREFIX);
      std::size_t key_start = pos;
      if (peek() == '}' && !table.entries.empty())
        fail(pos, "a trailing comma is not allowed in an inline table");
      std::vector<std::string> names = key_path(depth);
      entry.key.repr = written_key(view(key_start), names, scratch);
      std::size_t key_after = pos;
      skip_ws();
      entry.key.decor.suffix = unless_default(view(key_after), DEFAULT_KEY_SUFFIX);
      if (peek() != '=') fail(pos, "expected '=' after the key" + found());
      ++pos;
      std::size_t value_before = pos;
      skip_ws();
      std::string_view value_prefix = view(value_before);
      entry.value = value(depth + static_cast<int>(names.size()));
      entry.value.decor.prefix = unless_default(value_prefix, DEFAULT_VALUE_PREFIX);
      std::size_t value_after = pos;
      skip_ws();
      std::string_view space = view(value_after);
      entry.key.position = next_line++;
      if (peek() == ',') {
        entry.value.decor.suffix = unless_default(space, "");
        ++pos;
        add_inline_entry(table, names, std::move(entry), key_start);
        continue;
      }
      if (peek() == '}') {
        ++pos;
        add_inline_entry(table, names, std::move(entry), key_start);
        table.trailing = unless_default(space, " ");
        break;
      }
      if (peek() == '\n' || peek() == '\r')
        fail(pos, "an inline table must stay on one line: expected ',' or '}'" + found());
      if (at_end()) fail(open, "unterminated inline table: expected '}' before the end of input");
      fail(pos, "expected ',' or '}' after a value in an inline table" + found());
    }
    table.entries.shrink_to_fit();
    Value v;
    v.data = std::move(table);
    return v;
  }

  // "Inline tables are fully self-contained and define all keys and sub-tables within them."
  void add_inline_entry(InlineTable& table, const std::vector<std::string>& names,
                        InlineEntry&& entry, std::size_t at) {
    InlineTable* t = &table;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
      Value* existing = find(*t, names[i]);
      if (!existing) {
        InlineTable dotted;
        dotted.dotted = true;
        auto& added = detail::append_entry(
            *t, InlineEntry{Key{names[i], {}, {}, std::nullopt}, Value{std::move(dotted), {}, {}}});
        t = &std::get<InlineTable>(added.value.data);
        continue;
      }
      auto* sub = std::get_if<InlineTable>(&existing->data);
      if (!sub || !sub->dotted) {
        fail(at, "cannot add key " + display_path(names, names.size()) + ": " +
                     display_path(names, i + 1) + " already holds " +
                     (sub ? "an inline table" : std::string("a ") + kind_word(*existing)));
      }
      t = sub;
    }
    if (find(*t, names.back()))
      fail(at, "duplicate key " + display_path(names, names.size()) + " in an inline table");
    entry.key.name = names.back();
    detail::append_entry(*t, std::move(entry));
  }

  // ---- Tables
  // --------------------------------------------------------------------------------------

  // std-table = "[" ws key ws "]"; array-table = "[[" ws key ws "]]"
  Table& define_table(Table& root, const std::vector<std::string>& names, bool array,
                      std::size_t at) {
    Table* t = &root;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
      Item* existing = find(*t, names[i]);
      if (!existing) {
        auto& added = detail::append_entry(
            *t, Entry{Key{names[i], {}, {}, std::nullopt}, new_implicit_table()});
        t = &std::get<Table>(added.item);
      } else if (auto* sub = std::get_if<Table>(existing)) {
        t = sub;
      } else if (auto* tables = std::get_if<ArrayOfTables>(existing)) {
        // "Any reference to an array of tables points to the most recently defined table element."
        t = &tables->tables.back();
      } else {
        const auto& v = std::get<Value>(*existing);
        fail(at, "cannot define table " + display_path(names, names.size()) + ": " +
                     display_path(names, i + 1) + " already holds " +
                     (std::holds_alternative<InlineTable>(v.data)
                          ? std::string("an inline table, which cannot be extended")
                          : std::string("a ") + kind_word(v)));
      }
    }
    const std::string& last = names.back();
    Item* existing = find(*t, last);
    std::string path = display_path(names, names.size());
    if (array) {
      if (!existing) {
        existing =
            &detail::append_entry(*t, Entry{Key{last, {}, {}, std::nullopt}, ArrayOfTables{}}).item;
      }
      auto* tables = std::get_if<ArrayOfTables>(existing);
      if (!tables) {
        if (std::holds_alternative<Table>(*existing))
          fail(at, "[[" + path + "]] is already defined as a table, not an array of tables");
        fail(at, "cannot define [[" + path + "]]: the key already holds a " +
                     kind_word(std::get<Value>(*existing)));
      }
      tables->tables.emplace_back();
      return tables->tables.back();
    }
    if (!existing) {
      return std::get<Table>(
          detail::append_entry(*t, Entry{Key{last, {}, {}, std::nullopt}, Table{}}).item);
    }
    if (auto* sub = std::get_if<Table>(existing)) {
      // "Since tables cannot be defined more than once, redefining such tables using a [table]
      // header is not allowed." A parent made by a deeper header may still be defined once.
      if (sub->implicit) {
        sub->implicit = false;
        return *sub;
      }
      if (sub->dotted) fail(at, "table [" + path + "] is already defined by dotted keys");
      fail(at, "table [" + path + "] is defined more than once");
    }
    if (std::holds_alternative<ArrayOfTables>(*existing))
      fail(at, "[" + path + "] is already defined as an array of tables");
    fail(at, "cannot define table [" + path + "]: the key already holds a " +
                 kind_word(std::get<Value>(*existing)));
  }

  // "Dotted keys create and define a table for each key part before the last one, provided that
  // such tables were not previously created." A table with a header of its own cannot be extended
  // this way.
  void add_key_value(Table& section, const std::vector<std::string>& names, Key&& key,
                     Value&& value, std::size_t at) {
    Table* t = &section;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
      Item* existing = find(*t, names[i]);
      if (!existing) {
        Table dotted;
        dotted.dotted = true;
        auto& added =
            detail::append_entry(*t, Entry{Key{names[i], {}, {}, std::nullopt}, std::move(dotted)});
        t = &std::get<Table>(added.item);
        continue;
      }
      auto prefix = [&] { return display_path(names, i + 1); };
      if (auto* sub = std::get_if<Table>(existing)) {
        if (sub->implicit) {
          // A parent made by a deeper header and not defined yet: the dotted key defines it now.
          sub->implicit = false;
          sub->dotted = true;
        }
        if (!sub->dotted)
          fail(at, "cannot add key " + display_path(names, names.size()) +
                       " with a dotted key: table " + prefix() + " is defined by its own header");
        t = sub;
      } else if (std::holds_alternative<ArrayOfTables>(*existing)) {
        fail(at, "cannot add key " + display_path(names, names.size()) +
                     " with a dotted key: " + prefix() + " is an array of tables");
      } else {
        const auto& v = std::get<Value>(*existing);
        fail(at, "cannot add key " + display_path(names, names.size()) + ": " + prefix() +
                     " already holds " +
                     (std::holds_alternative<InlineTable>(v.data)
                          ? std::string("an inline table, which cannot be extended")
                          : std::string("a ") + kind_word(v)));
      }
    }
    if (find(*t, names.back())) fail(at, "duplicate key " + display_path(names, names.size()));
    key.name = names.back();
    detail::append_entry(*t, Entry{std::move(key), std::move(value)});
  }

  // A section's lines all come before the next header, so its table and the dotted tables under it
  // take no more key/value lines; only sub-tables can still join it, which is rare.
  static void release_spare(Table& table) {
    if (table.entries.capacity() > table.entries.size()) table.entries.shrink_to_fit();
    for (auto& entry : table.entries) {
      if (auto* sub = std::get_if<Table>(&entry.item); sub && sub->dotted) release_spare(*sub);
    }
  }

  // At the end, parents that gathered many sub-tables give back their spare room as well.
  static void release_spare_everywhere(Table& table) {
    if (table.entries.capacity() > table.entries.size()) table.entries.shrink_to_fit();
    for (auto& entry : table.entries) {
      if (auto* sub = std::get_if<Table>(&entry.item)) {
        release_spare_everywhere(*sub);
      } else if (auto* tables = std::get_if<ArrayOfTables>(&entry.item)) {
        tables->tables.shrink_to_fit();
        for (auto& element : tables->tables) release_spare_everywhere(element);
      }
    }
  }

  Document document() {
    Document doc;
    std::size_t first_break = text.find('\n');
    crlf =
        first_break != std::string_view::npos && first_break > 0 && text[first_break - 1] == '\r';
    doc.crlf = crlf;
    // One mark, remembered to be written back; a second one is content.
    if (text.starts_with(text::BYTE_ORDER_MARK)) {
      doc.bom = true;
      pos = text::BYTE_ORDER_MARK.size();
    }
    Table* section = &doc.root;
    int section_depth = 0;
    // The comment and blank lines since the last key/value or header line, which stand together in
    // the text: they start here and end where the next line's key or header starts.
    std::size_t pending_start = pos;
    while (true) {
      skip_ws();
      int c = peek();
      if (c == -1) break;
      if (c == '#') {
        comment();
        newline();
        continue;
      }
      if (newline()) continue;
      std::string_view pending = view(pending_start);
      if (c == '[') {
        std::size_t header_start = pos;
        bool array = peek(1) == '[';
        pos += array ? 2 : 1;
        std::size_t key_start = pos;
        skip_ws();
        std::vector<std::string>& names = line_names;
        key_path(0, names);
        check_depth(static_cast<int>(names.size()), header_start);
        skip_ws();
        std::string_view header = view(key_start);
        if (peek() != ']')
          fail(pos, std::string("expected '") + (array ? "]]" : "]") +
                        "' to close the table header" + found());
        ++pos;
        if (array) {
          if (peek() != ']')
            fail(pos, "expected ']]' to close the array-of-tables header" + found());
          ++pos;
        }
        LineEnd end;
        std::string_view suffix = rest_of_line("the table header", end);
        // The section before is complete: give back what its growth reserved, before the peak.
        release_spare(*section);
        Table& table = define_table(doc.root, names, array, header_start);
        // The default before a header is one blank line, except at the very start of the text.
        bool first = next_line == 0 && next_header == 1;
        if (first || pending != line_break(crlf)) table.decor.prefix = pending;
        table.decor.suffix = unless_default(suffix, "");
        table.line_end = end;
        table.header = written_key(header, names, scratch);
        table.position = next_header++;
        section = &table;
        section_depth = static_cast<int>(names.size());
        pending_start = pos;
        continue;
      }
      if (!is_bare_key_char(c) && c != '"' && c != '\'') {
        fail(pos, "expected a key, a table header or a comment" + found());
      }
      Key key;
      if (!pending.empty()) key.decor.prefix = pending;
      std::size_t key_start = pos;
      std::vector<std::string>& names = line_names;
      key_path(section_depth, names);
      key.repr = written_key(view(key_start), names, scratch);
      std::size_t key_after = pos;
      skip_ws();
      key.decor.suffix = unless_default(view(key_after), DEFAULT_KEY_SUFFIX);
      if (peek() != '=') fail(pos, "expected '=' after the key" + found());
      ++pos;
      std::size_t value_before = pos;
      skip_ws();
      std::string_view value_prefix = view(value_before);
      if (peek() == '\n' || peek() == '\r' || at_end() || peek() == '#')
        fail(pos, "expected a value after '='" + found());
      Value v = value(section_depth + static_cast<int>(names.size()));
      v.decor.prefix = unless_default(value_prefix, DEFAULT_VALUE_PREFIX);
      v.decor.suffix = unless_default(rest_of_line("the value", key.line_end), "");
      key.position = next_line++;
      add_key_value(*section, names, std::move(key), std::move(v), key_start);
      pending_start = pos;
    }
    release_spare_everywhere(doc.root);
    doc.trailing = std::string(view(pending_start));
    doc.source_size = text.size();
    return doc;
  }
};

}  // namespace

std::expected<Document, ParseError> parse_document(std::string_view text) {
  if (std::size_t bad = text::valid_utf8_prefix(text); bad != text.size()) {
    return std::unexpected(ParseError{"invalid UTF-8 byte sequence", bad});
  }
  try {
    Parser parser{text};
    return parser.document();
  } catch (const Failure& failure) {
    return std::unexpected(ParseError{failure.message, failure.offset});
  }
}

std::expected<Value, ParseError> parse_value(std::string_view text) {
  if (std::size_t bad = text::valid_utf8_prefix(text); bad != text.size()) {
    return std::unexpected(ParseError{"invalid UTF-8 byte sequence", bad});
  }
  try {
    Parser parser{text};
    parser.skip_ws();
    Value v = parser.value(0);
    parser.skip_ws();
    if (!parser.at_end()) fail(parser.pos, "expected the end of the value" + parser.found());
    v.decor = {};
    return v;
  } catch (const Failure& failure) {
    return std::unexpected(ParseError{failure.message, failure.offset});
  }
}

}  // namespace connector::toml
