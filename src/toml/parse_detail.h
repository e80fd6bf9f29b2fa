// Internal to the toml module, not part of its interface: the reader's cursor and the parts of the
// grammar, one file each (keys, strings, numbers and dates, tables, the written form), which
// parser.cpp joins into values, lines and documents.
// https://toml.io/en/v1.0.0 and its ABNF https://github.com/toml-lang/toml/blob/1.0.0/toml.abnf
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/ascii.h"
#include "toml/document.h"
#include "toml/parser.h"

namespace connector::toml::detail {

// A fault in the text: thrown where the grammar finds it, turned into a ParseError by
// parse_document and parse_value.
struct ParseFailure {
  std::string message;
  std::size_t offset;
};

[[noreturn]] void fail(std::size_t offset, std::string message);

// `c` is a byte as 0 to 255, or -1 for the end of the text, which is no digit.
inline bool is_digit(int c) { return text::is_ascii_digit(static_cast<char>(c)); }
inline bool is_ws(int c) { return c == ' ' || c == '\t'; }
// Control characters that may not appear raw in comments and strings (tab is allowed).
inline bool is_forbidden_control(int c) {
  return (c >= 0 && c <= 0x08) || (c >= 0x0A && c <= 0x1F) || c == 0x7F;
}

// Where the reader stands in the text, and the steps that every part of the grammar takes:
// looking ahead, spacing, line ends, comments and the words of a message.
struct Scanner {
  std::string_view text;
  std::size_t pos = 0;

  int peek(std::size_t ahead = 0) const {
    return pos + ahead < text.size() ? static_cast<unsigned char>(text[pos + ahead]) : -1;
  }
  bool at_end() const { return pos >= text.size(); }
  std::string slice(std::size_t from) const { return std::string(text.substr(from, pos - from)); }
  std::string_view view(std::size_t from) const { return text.substr(from, pos - from); }

  // "'x'", "end of input", "a line feed", "U+0007", ... for messages.
  std::string describe(std::size_t at) const;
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
  void comment();

  // ws-comment-newline: spacing, line ends and comments inside an array.
  void skip_array_space();

  void check_depth(int depth, std::size_t at) const {
    if (depth > MAX_NESTING_DEPTH) {
      fail(at, "the document nests deeper than " + std::to_string(MAX_NESTING_DEPTH) + " levels");
    }
  }
};

// ---- Keys (parse_keys.cpp)

// simple-key = quoted-key / unquoted-key, into `out`, whose storage is reused.
void simple_key(Scanner& in, std::string& out);

// key = simple-key *( ws "." ws simple-key ), into `names`, whose storage is reused from line to
// line; the spacing after the last part is left unread.
void key_path(Scanner& in, int depth, std::vector<std::string>& names);

// ---- Strings (parse_strings.cpp)

// basic-string = quotation-mark *basic-char quotation-mark, into `out`.
void basic_string(Scanner& in, std::string& out);
// literal-string = apostrophe *literal-char apostrophe, into `out`.
void literal_string(Scanner& in, std::string& out);
// ml-basic-string = ml-basic-string-delim [ newline ] ml-basic-body ml-basic-string-delim
std::string multiline_basic_string(Scanner& in);
// ml-literal-string = ml-literal-string-delim [ newline ] ml-literal-body ml-literal-string-delim
std::string multiline_literal_string(Scanner& in);

// ---- Numbers, dates and times (parse_numbers.cpp)

// integer / float, from `start`, where the token begins.
Value number(Scanner& in, std::size_t start);

// What a date-time value opens with: a full date, or a local time of day.
enum class DatetimeStart { DATE, TIME };

// date-time = offset-date-time / local-date-time / local-date / local-time
Value datetime(Scanner& in, std::size_t start, DatetimeStart opening);

// ---- Tables (parse_tables.cpp)

// The table that a [table] or [[array of tables]] header defines, made on the way.
Table& define_table(Table& root, const std::vector<std::string>& names, bool array, std::size_t at);

// Adds a key/value line to its section, making the tables of a dotted key on the way.
void add_key_value(Table& section, const std::vector<std::string>& names, Key&& key, Value&& value,
                   std::size_t at);

// Adds a key/value of an inline table, making the tables of a dotted key on the way.
void add_inline_entry(InlineTable& table, const std::vector<std::string>& names,
                      InlineEntry&& entry, std::size_t at);

// A section's lines all come before the next header, so its table and the dotted tables under it
// take no more key/value lines; only sub-tables can still join it, which is rare.
void release_spare(Table& table);

// At the end, parents that gathered many sub-tables give back their spare room as well.
void release_spare_everywhere(Table& table);

// ---- The written form (written_form.cpp)

// The text, or nothing when it is the default for its spot, which renders the same.
Text unless_default(std::string_view text, std::string_view default_text);

// The key as written, or nothing when it is the default form of its parts (`a.b`, `"a b"`).
// `scratch` is room for the default form.
Text written_key(std::string_view written, const std::vector<std::string>& names,
                 std::string& scratch);

// Keeps the text a scalar was written in, unless the default form gives that text anyway.
void keep_written_form(Value& value, std::string_view written, std::string& scratch);

}  // namespace connector::toml::detail
