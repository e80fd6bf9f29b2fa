// The reader's cursor: what every part of the TOML grammar reads the same way.
// https://toml.io/en/v1.0.0
#include <cstdio>
#include <utility>

#include "text/utf8.h"
#include "toml/parse_detail.h"

namespace connector::toml::detail {

// Throws a ParseFailure carrying the message and the byte offset, so it never returns to its
// caller.
void fail(std::size_t offset, std::string message) {
  throw ParseFailure{std::move(message), offset};
}

// Names the byte at `at` for error messages, e.g. "a tab", "end of input" past the text, or a
// quoted whole UTF-8 sequence for non-ASCII.
std::string Scanner::describe(std::size_t at) const {
  if (at >= text.size()) return "end of input";
  auto c = static_cast<unsigned char>(text[at]);
  if (c == '\n') return "a line feed";
  if (c == '\r') return "a carriage return";
  if (c == '\t') return "a tab";
  if (c == ' ') return "a space";
  // Other C0 controls and DEL show as a code, e.g. byte 0x07 prints "U+0007".
  if (c < 0x20 || c == 0x7F) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", c);
    return buf;
  }
  if (c < 0x80) return std::string("'") + static_cast<char>(c) + "'";
  // The reader takes only well-formed text, so a sequence starts here.
  return "'" + std::string(text.substr(at, text::utf8_sequence_length(text, at))) + "'";
}

// Expects pos on the '#'. It stops before the line end, leaving it for the caller; a carriage
// return without a following line feed fails.
void Scanner::comment() {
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

// Skips spaces, comments and line ends in any mix, returning at the first byte that none of them
// accepts.
void Scanner::skip_array_space() {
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

}  // namespace connector::toml::detail
