// TOML strings: basic and literal, on one line or several, and the escapes of basic strings.
// https://toml.io/en/v1.0.0#string
#include <cstdint>
#include <utility>

#include "text/ascii.h"
#include "text/utf16.h"
#include "text/utf8.h"
#include "toml/parse_detail.h"

namespace connector::toml::detail {
namespace {

// The escapes that stand for one character: escape followed by %x22 / %x5C / %x62 / %x66 / %x6E
// / %x72 / %x74.
constexpr std::pair<char, char> ONE_CHARACTER_ESCAPES[] = {
    {'"', '"'}, {'\\', '\\'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'}};

// escaped = escape ( one of the above / %x75 4HEXDIG / %x55 8HEXDIG )
void escape(Scanner& in, std::string& out) {
  std::size_t start = in.pos;
  ++in.pos;  // the backslash
  int c = in.peek();
  for (const auto& [letter, meaning] : ONE_CHARACTER_ESCAPES) {
    if (c == letter) {
      out += meaning;
      ++in.pos;
      return;
    }
  }
  if (c == 'u' || c == 'U') {
    const std::size_t digits = c == 'u' ? 4 : 8;
    ++in.pos;
    const text::HexDigits hex = text::read_hex_digits(in.text.substr(in.pos), digits);
    in.pos += hex.count;
    if (hex.count < digits) {
      fail(in.pos, "expected " + std::to_string(digits) +
                       " hexadecimal digits in a Unicode escape" + in.found());
    }
    const std::uint32_t cp = hex.value;
    // "Any Unicode character may be escaped ... The escape codes must be Unicode scalar values."
    if (cp > 0x10FFFF || text::is_surrogate(cp)) {
      fail(start, "escape " + std::string(in.text.substr(start, in.pos - start)) +
                      " is not a Unicode scalar value");
    }
    text::append_utf8(out, cp);
    return;
  }
  std::string sequence = c >= 0x21 && c <= 0x7E ? std::string("'\\") + static_cast<char>(c) + "'"
                                                : "'\\' followed by " + in.describe(in.pos);
  fail(start, "invalid escape sequence " + sequence);
}

// The closing delimiter of a multi-line string may be preceded by one or two quotes of the body:
// `"""a""""` is `a"`. Returns true when the string ends here.
bool multiline_quotes(Scanner& in, char quote, std::string& out) {
  std::size_t run = 0;
  while (in.peek(run) == quote) ++run;
  if (run < 3) {
    out.append(run, quote);
    in.pos += run;
    return false;
  }
  if (run > 5) fail(in.pos + 5, "too many quotes at the end of a multi-line string");
  out.append(run - 3, quote);
  in.pos += run;
  return true;
}

}  // namespace

void basic_string(Scanner& in, std::string& out) {
  std::size_t start = in.pos;
  ++in.pos;
  out.clear();
  while (true) {
    int c = in.peek();
    if (c == -1) fail(start, "unterminated string: expected '\"' before the end of input");
    if (c == '"') {
      ++in.pos;
      return;
    }
    if (c == '\\') {
      escape(in, out);
    } else if (c == '\n' || c == '\r') {
      fail(in.pos, "a single-line string cannot hold a line end; use a multi-line string or \\n");
    } else if (is_forbidden_control(c)) {
      fail(in.pos, "control character " + in.describe(in.pos) + " must be escaped in a string");
    } else {
      std::size_t run = in.pos;
      while (in.pos < in.text.size()) {
        int d = in.peek();
        if (d == '"' || d == '\\' || d == '\n' || d == '\r' || is_forbidden_control(d)) break;
        ++in.pos;
      }
      out.append(in.text.substr(run, in.pos - run));
    }
  }
}

void literal_string(Scanner& in, std::string& out) {
  std::size_t start = in.pos;
  ++in.pos;
  std::size_t body = in.pos;
  while (true) {
    int c = in.peek();
    if (c == -1) fail(start, "unterminated string: expected \"'\" before the end of input");
    if (c == '\'') {
      out.assign(in.text.substr(body, in.pos - body));
      ++in.pos;
      return;
    }
    if (c == '\n' || c == '\r') {
      fail(in.pos, "a single-line string cannot hold a line end; use a multi-line string");
    }
    if (is_forbidden_control(c))
      fail(in.pos,
           "control character " + in.describe(in.pos) + " is not allowed in a literal string");
    ++in.pos;
  }
}

std::string multiline_basic_string(Scanner& in) {
  std::size_t start = in.pos;
  in.pos += 3;
  // "A newline immediately following the opening delimiter will be trimmed."
  in.newline();
  std::string out;
  while (true) {
    int c = in.peek();
    if (c == -1)
      fail(start, "unterminated multi-line string: expected '\"\"\"' before the end of input");
    if (c == '"') {
      if (multiline_quotes(in, '"', out)) return out;
    } else if (c == '\\') {
      // "When the last non-whitespace character on a line is an unescaped \, it will be trimmed
      // along with all whitespace (including newlines) up to the next non-whitespace character."
      std::size_t p = in.pos + 1;
      while (p < in.text.size() && is_ws(static_cast<unsigned char>(in.text[p]))) ++p;
      if (p < in.text.size() && (in.text[p] == '\n' || in.text[p] == '\r')) {
        in.pos = p;
        while (true) {
          if (is_ws(in.peek())) {
            ++in.pos;
          } else if (!in.newline()) {
            break;
          }
        }
      } else {
        escape(in, out);
      }
    } else if (c == '\n' || c == '\r') {
      // "TOML parsers should feel free to normalize newline to whatever makes sense for their
      // platform": a line end in the value reads as LF, as Rust's TOML readers do. The written
      // form keeps it as it was.
      in.newline();
      out += '\n';
    } else if (is_forbidden_control(c)) {
      fail(in.pos, "control character " + in.describe(in.pos) + " must be escaped in a string");
    } else {
      out += static_cast<char>(c);
      ++in.pos;
    }
  }
}

std::string multiline_literal_string(Scanner& in) {
  std::size_t start = in.pos;
  in.pos += 3;
  in.newline();
  std::string out;
  while (true) {
    int c = in.peek();
    if (c == -1)
      fail(start, "unterminated multi-line string: expected \"'''\" before the end of input");
    if (c == '\'') {
      if (multiline_quotes(in, '\'', out)) return out;
    } else if (c == '\n' || c == '\r') {
      in.newline();
      out += '\n';
    } else if (is_forbidden_control(c)) {
      fail(in.pos,
           "control character " + in.describe(in.pos) + " is not allowed in a literal string");
    } else {
      out += static_cast<char>(c);
      ++in.pos;
    }
  }
}

}  // namespace connector::toml::detail
