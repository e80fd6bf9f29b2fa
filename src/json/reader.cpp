// Strict JSON reader (RFC 8259): https://www.rfc-editor.org/rfc/rfc8259
#include "json/reader.h"

#include "text/ascii.h"
#include "text/line_column.h"
#include "text/utf16.h"
#include "text/utf8.h"

#include <charconv>
#include <cstring>

namespace connector::json {

namespace {

// Each text is returned verbatim as ParseError::description, so it must stay in step with the list
// in the header.
constexpr const char* EOF_LIST = "EOF while parsing a list";
constexpr const char* EOF_OBJECT = "EOF while parsing an object";
constexpr const char* EOF_STRING = "EOF while parsing a string";
constexpr const char* EOF_VALUE = "EOF while parsing a value";
constexpr const char* EXPECTED_COLON = "expected `:`";
constexpr const char* EXPECTED_LIST_COMMA = "expected `,` or `]`";
constexpr const char* EXPECTED_OBJECT_COMMA = "expected `,` or `}`";
constexpr const char* EXPECTED_IDENT = "expected ident";
constexpr const char* EXPECTED_VALUE = "expected value";
constexpr const char* INVALID_ESCAPE = "invalid escape";
constexpr const char* INVALID_NUMBER = "invalid number";
constexpr const char* NUMBER_OUT_OF_RANGE = "number out of range";
constexpr const char* INVALID_CODE_POINT = "invalid unicode code point";
constexpr const char* CONTROL_CHARACTER =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr const char* KEY_MUST_BE_STRING = "key must be a string";
constexpr const char* LONE_SURROGATE = "lone leading surrogate in hex escape";
constexpr const char* TRAILING_COMMA = "trailing comma";
constexpr const char* TRAILING_CHARACTERS = "trailing characters";
constexpr const char* END_OF_HEX_ESCAPE = "unexpected end of hex escape";
constexpr const char* RECURSION_LIMIT = "recursion limit exceeded";

// Thrown only inside this file; parse() turns it into the returned error.
struct Failure {
  // Points to one of the constants above, which live for the whole program.
  const char* description;
  // A byte offset, already clamped by fail() to at most the text's length.
  std::size_t offset;
};

// A recursive-descent reader whose position only moves forward; every fault leaves by throwing
// Failure, so no partly built value escapes.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text), pos_(0) {}

  // A document is exactly one value with optional white space around it: "1 2" reads 1 and then
  // fails with trailing characters at the 2.
  Value read_document() {
    Value value = read_value(0);
    skip_whitespace();
    if (pos_ < text_.size()) fail(TRAILING_CHARACTERS, pos_);
    return value;
  }

 private:
  [[noreturn]] void fail(const char* description, std::size_t offset) {
    // Faults found at or past the end report the text's length: "[1," fails with EOF while parsing
    // a value at offset 3 of a 3-byte text.
    throw Failure{description, offset < text_.size() ? offset : text_.size()};
  }

  bool at_end() const { return pos_ >= text_.size(); }
  // Callers test at_end() first; peek() does no bounds check.
  char peek() const { return text_[pos_]; }

  void skip_whitespace() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      // Only these four bytes count as white space; a byte-order mark or a form feed ends the skip
      // and then fails as an unexpected value.
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
      ++pos_;
    }
  }

  // depth counts the containers already open around this value. The check comes before the bracket
  // is consumed, so the fault points at the bracket that would open level 128.
  Value read_value(int depth) {
    skip_whitespace();
    if (at_end()) fail(EOF_VALUE, pos_);
    char c = peek();
    switch (c) {
      case 'n':
        read_ident("null");
        return Value();
      case 't':
        read_ident("true");
        return Value(true);
      case 'f':
        read_ident("false");
        return Value(false);
      case '"': {
        ++pos_;
        std::string s;
        read_string_body(s);
        return Value(std::move(s));
      }
      case '[':
        if (depth + 1 > MAX_DEPTH) fail(RECURSION_LIMIT, pos_);
        ++pos_;
        return read_array(depth + 1);
      case '{':
        if (depth + 1 > MAX_DEPTH) fail(RECURSION_LIMIT, pos_);
        ++pos_;
        return read_object(depth + 1);
      default:
        // fail() never returns, so no value is needed after it.
        if (c == '-' || text::is_ascii_digit(c)) return read_number();
        fail(EXPECTED_VALUE, pos_);
    }
  }

  // Matches the literal byte by byte: "nul" at the end fails as EOF, "nulx" fails as expected
  // ident at the x.
  void read_ident(std::string_view word) {
    for (char expected : word) {
      if (at_end()) fail(EOF_VALUE, pos_);
      if (peek() != expected) fail(EXPECTED_IDENT, pos_);
      ++pos_;
    }
  }

  // Checks the JSON number grammar by hand before converting, because from_chars alone accepts
  // forms JSON forbids, such as leading zeros.
  Value read_number() {
    std::size_t start = pos_;
    bool negative = false;
    if (peek() == '-') {
      negative = true;
      ++pos_;
      if (at_end()) fail(EOF_VALUE, pos_);
      if (!text::is_ascii_digit(peek())) fail(INVALID_NUMBER, pos_);
    }
    std::size_t int_start = pos_;
    // A leading zero may not be followed by digits: "01" fails at the 1, while "0.5" and "0e1" go
    // on.
    if (peek() == '0') {
      ++pos_;
      if (!at_end() && text::is_ascii_digit(peek())) fail(INVALID_NUMBER, pos_);
    } else {
      while (!at_end() && text::is_ascii_digit(peek())) ++pos_;
    }
    std::size_t int_end = pos_;
    bool is_float = false;
    if (!at_end() && peek() == '.') {
      is_float = true;
      ++pos_;
      // A point needs at least one digit after it: "1." at the end fails as EOF, and "1.e5" fails
      // as invalid number at the e.
      if (at_end()) fail(EOF_VALUE, pos_);
      if (!text::is_ascii_digit(peek())) fail(INVALID_NUMBER, pos_);
      while (!at_end() && text::is_ascii_digit(peek())) ++pos_;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      is_float = true;
      ++pos_;
      // The exponent sign is optional, but a digit must follow: "1e+" at the end fails as EOF, and
      // "1ex" fails as invalid number.
      if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
      if (at_end()) fail(EOF_VALUE, pos_);
      if (!text::is_ascii_digit(peek())) fail(INVALID_NUMBER, pos_);
      while (!at_end() && text::is_ascii_digit(peek())) ++pos_;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    // Only plain integers take this path. from_chars reads the digits without the sign, and a
    // magnitude past 2^64-1 makes it fail, which drops to the double path.
    if (!is_float) {
      std::uint64_t magnitude = 0;
      auto [ptr, ec] = std::from_chars(text_.data() + int_start, text_.data() + int_end, magnitude);
      if (ec == std::errc() && ptr == text_.data() + int_end) {
        // Non-negative integers stay unsigned, and "-0" also yields unsigned zero. For a negative,
        // 0 - magnitude wraps modulo 2^64 and the cast gives the signed value:
        // "-9223372036854775808" has magnitude 2^63 and becomes INT64_MIN.
        if (!negative || magnitude == 0) return Value(magnitude);
        // Magnitudes beyond the signed range are held as floating point.
        if (magnitude <= static_cast<std::uint64_t>(INT64_MAX) + 1)
          return Value(static_cast<long long>(0 - magnitude));
      }
    }
    // The double conversion reads the whole number, sign included.
    double value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    // Out of range covers both overflow and underflow, and overflows() tells them apart: "1e400"
    // fails as number out of range, while "-1e-400" becomes -0.0.
    if (ec == std::errc::result_out_of_range) {
      if (overflows(start)) fail(NUMBER_OUT_OF_RANGE, start);
      value = negative ? -0.0 : 0.0;
    } else if (ec != std::errc() || ptr != last) {
      fail(INVALID_NUMBER, start);
    }
    return Value(value);
  }

  // For a number that does not fit a double: true when it is too large, false when too small.
  bool overflows(std::size_t start) const {
    // Adds the decimal exponent implied by the digits to the written exponent; a positive sum
    // means the value is at least 1, so an out-of-range result must be an overflow. "123.4e306"
    // gives 3 + 306 = 309, too large; "0.001e-400" gives -2 - 400, too small.
    std::size_t i = start;
    if (text_[i] == '-') ++i;
    long long point_exponent = 0;  // decimal exponent of the first non-zero digit
    bool seen_nonzero = false;
    bool after_point = false;
    for (; i < pos_ && text_[i] != 'e' && text_[i] != 'E'; ++i) {
      char c = text_[i];
      if (c == '.') {
        after_point = true;
        continue;
      }
      // Zeros after the point and before the first significant digit lower the exponent: "0.001"
      // gives -2.
      if (!seen_nonzero) {
        if (c != '0') {
          seen_nonzero = true;
          if (!after_point) ++point_exponent;
        } else if (after_point) {
          --point_exponent;
        }
      } else if (!after_point) {
        ++point_exponent;
      }
    }
    long long exponent = 0;
    if (i < pos_) {
      ++i;
      bool exp_negative = false;
      if (text_[i] == '+' || text_[i] == '-') exp_negative = text_[i++] == '-';
      for (; i < pos_; ++i) {
        // Exponent digits stop accumulating past 10^9, which keeps the sum from overflowing on a
        // very long exponent while it still decides the sign.
        if (exponent < 1000000000LL) exponent = exponent * 10 + (text_[i] - '0');
      }
      if (exp_negative) exponent = -exponent;
    }
    return point_exponent + exponent > 0;
  }

  // Reads after the opening quotation mark up to and including the closing one.
  void read_string_body(std::string& out) {
    const char* data = text_.data();
    const std::size_t size = text_.size();
    while (true) {
      std::size_t run = pos_;
      while (run < size) {
        unsigned char c = static_cast<unsigned char>(data[run]);
        // Runs of plain ASCII are copied in one append; only a quotation mark, a backslash, a
        // control byte or a non-ASCII byte stops the run.
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++run;
      }
      out.append(data + pos_, run - pos_);
      pos_ = run;
      if (pos_ >= size) fail(EOF_STRING, pos_);
      unsigned char c = static_cast<unsigned char>(data[pos_]);
      if (c == '"') {
        ++pos_;
        return;
      }
      if (c < 0x20) fail(CONTROL_CHARACTER, pos_);
      if (c >= 0x80) {
        // Multi-byte UTF-8 is checked and copied unchanged; a length of 0 marks an invalid
        // sequence, which is refused at its first byte.
        std::size_t length = text::utf8_sequence_length(text_, pos_);
        if (length == 0) fail(INVALID_CODE_POINT, pos_);
        out.append(data + pos_, length);
        pos_ += length;
        continue;
      }
      // Only a backslash reaches this point.
      read_escape(out);
    }
  }

  void read_escape(std::string& out) {
    // Kept so that surrogate faults point at the backslash that began the escape.
    std::size_t escape_start = pos_;
    ++pos_;  // the reverse solidus
    if (at_end()) fail(EOF_STRING, pos_);
    char c = peek();
    ++pos_;
    switch (c) {
      case '"':
        out.push_back('"');
        return;
      case '\\':
        out.push_back('\\');
        return;
      case '/':
        out.push_back('/');
        return;
      case 'b':
        out.push_back('\b');
        return;
      case 'f':
        out.push_back('\f');
        return;
      case 'n':
        out.push_back('\n');
        return;
      case 'r':
        out.push_back('\r');
        return;
      case 't':
        out.push_back('\t');
        return;
      case 'u':
        break;
      default:
        // Reported at the character after the backslash: "\x" fails at the x.
        fail(INVALID_ESCAPE, pos_ - 1);
    }
    std::uint32_t first = read_hex4();
    // A trailing surrogate without a leading one before it is refused.
    if (text::is_trailing_surrogate(first)) fail(LONE_SURROGATE, escape_start);
    if (!text::is_leading_surrogate(first)) {
      text::append_utf8(out, first);
      return;
    }
    // A leading surrogate must be followed by an escaped trailing one.
    if (at_end()) fail(EOF_STRING, pos_);
    if (peek() != '\\') fail(END_OF_HEX_ESCAPE, pos_);
    ++pos_;
    if (at_end()) fail(EOF_STRING, pos_);
    if (peek() != 'u') fail(END_OF_HEX_ESCAPE, pos_);
    ++pos_;
    std::uint32_t second = read_hex4();
    if (!text::is_trailing_surrogate(second)) fail(LONE_SURROGATE, escape_start);
    text::append_utf8(out, text::combine_surrogates(first, second));
  }

  std::uint32_t read_hex4() {
    // Fewer than four hex digits fails after the digits that were read: as EOF when the text ran
    // out, otherwise as invalid escape.
    const text::HexDigits hex = text::read_hex_digits(text_.substr(pos_), 4);
    pos_ += hex.count;
    if (hex.count < 4) fail(at_end() ? EOF_STRING : INVALID_ESCAPE, pos_);
    return hex.value;
  }

  // Items gather in a buffer reused per depth, so each container is allocated once at its exact
  // size: growth slack would otherwise dominate the memory of a large document.
  template <class T>
  static std::vector<T> take_exact(std::vector<T>& buffer) {
    // Moving item by item into a vector reserved to the exact count leaves no spare capacity, and
    // clearing the buffer keeps its capacity for the next container at this depth.
    std::vector<T> exact;
    exact.reserve(buffer.size());
    for (T& item : buffer) exact.push_back(std::move(item));
    buffer.clear();
    return exact;
  }

  // Items gather in this depth's buffer, and nested containers use deeper buffers, so they never
  // disturb it. A container closes before another at the same depth opens, so one buffer per depth
  // is enough.
  Value read_array(int depth) {
    skip_whitespace();
    if (at_end()) fail(EOF_LIST, pos_);
    if (peek() == ']') {
      ++pos_;
      return Value(Array());
    }
    while (true) {
      Value item = read_value(depth);
      scratch_items(depth).push_back(std::move(item));
      skip_whitespace();
      if (at_end()) fail(EOF_LIST, pos_);
      char c = peek();
      if (c == ']') {
        ++pos_;
        // scratch_items already sized the stack to this depth, so it can be indexed directly.
        return Value(take_exact(array_stack_[static_cast<std::size_t>(depth)]));
      }
      if (c != ',') fail(EXPECTED_LIST_COMMA, pos_);
      ++pos_;
      skip_whitespace();
      if (at_end()) fail(EOF_VALUE, pos_);
      // "[1,]" fails as trailing comma at the closing bracket.
      if (peek() == ']') fail(TRAILING_COMMA, pos_);
    }
  }

  Value read_object(int depth) {
    skip_whitespace();
    if (at_end()) fail(EOF_OBJECT, pos_);
    if (peek() == '}') {
      ++pos_;
      return Value(Object());
    }
    while (true) {
      if (at_end()) fail(EOF_OBJECT, pos_);
      // A key must start right after the white space: "{a:1}" fails as key must be a string at the
      // a.
      if (peek() != '"') fail(KEY_MUST_BE_STRING, pos_);
      ++pos_;
      std::string key;
      read_string_body(key);
      skip_whitespace();
      if (at_end()) fail(EOF_OBJECT, pos_);
      if (peek() != ':') fail(EXPECTED_COLON, pos_);
      ++pos_;
      Value value = read_value(depth);
      scratch_members(depth).emplace_back(std::move(key), std::move(value));
      skip_whitespace();
      if (at_end()) fail(EOF_OBJECT, pos_);
      char c = peek();
      if (c == '}') {
        ++pos_;
        Object object;
        // assign() folds repeated keys: {"a":1,"b":2,"a":3} yields a = 3 first, then b = 2.
        object.assign(take_exact(object_stack_[static_cast<std::size_t>(depth)]));
        return Value(std::move(object));
      }
      if (c != ',') fail(EXPECTED_OBJECT_COMMA, pos_);
      ++pos_;
      skip_whitespace();
      if (at_end()) fail(EOF_VALUE, pos_);
      // {"a":1,} fails as trailing comma at the closing brace.
      if (peek() == '}') fail(TRAILING_COMMA, pos_);
    }
  }

  // The buffer of this depth; cleared when a container of this depth starts.
  std::vector<Value>& scratch_items(int depth) {
    // The stack only grows, so deeper buffers and their capacity survive from one container to the
    // next.
    auto d = static_cast<std::size_t>(depth);
    if (array_stack_.size() <= d) array_stack_.resize(d + 1);
    return array_stack_[d];
  }
  std::vector<Object::Member>& scratch_members(int depth) {
    auto d = static_cast<std::size_t>(depth);
    if (object_stack_.size() <= d) object_stack_.resize(d + 1);
    return object_stack_[d];
  }

  // A view: the text must outlive the Reader, which lives only inside one parse() call.
  std::string_view text_;
  std::size_t pos_;
  std::vector<std::vector<Value>> array_stack_;
  std::vector<std::vector<Object::Member>> object_stack_;
};

}  // namespace

std::string ParseError::message() const {
  return description + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::expected<Value, ParseError> parse(std::string_view text) {
  try {
    // A fresh Reader for each call, so no buffers are shared between calls; its scratch vectors
    // are freed when it goes.
    return Reader(text).read_document();
  } catch (const Failure& failure) {
    // The byte offset is turned into a line and column only on failure, so successful reads pay
    // nothing for it.
    text::LineColumn at = text::line_column_at(text, failure.offset);
    return std::unexpected(ParseError{failure.description, failure.offset, at.line, at.column});
  }
}

}  // namespace connector::json
