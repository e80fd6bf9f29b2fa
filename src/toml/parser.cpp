// A recursive-descent TOML 1.0 reader that records the text around every node: values, arrays and
// inline tables, and the lines of a document. The parts of the grammar they are made of are in
// parse_keys.cpp, parse_strings.cpp, parse_numbers.cpp, parse_tables.cpp and written_form.cpp.
// https://toml.io/en/v1.0.0 and its ABNF https://github.com/toml-lang/toml/blob/1.0.0/toml.abnf
#include "toml/parser.h"

#include <utility>

#include "text/utf8.h"
#include "toml/detail.h"
#include "toml/parse_detail.h"
#include "toml/render.h"

namespace connector::toml {
namespace {

using detail::fail;
using detail::is_bare_key_char;
using detail::is_digit;
using detail::unless_default;
using detail::written_key;

// The table that the key/value lines below the last header go into.
struct Section {
  Table* table;
  int depth;  // the number of keys that lead to it from the root
};

struct Parser : detail::Scanner {
  explicit Parser(std::string_view source) : detail::Scanner{source, 0} {}

  bool crlf = false;                    // the text's first line break is CR LF
  std::size_t next_line = 0;            // the position the next key/value line gets
  std::size_t next_header = 1;          // the position the next header gets
  std::vector<std::string> line_names;  // the key of the current line, reused from line to line
  std::string scratch;                  // default forms to compare with the written ones, reused

  // ---- Values

  // val = string / boolean / array / inline-table / date-time / float / integer
  Value value(int depth) {
    check_depth(depth, pos);
    std::size_t start = pos;
    int c = peek();
    if (c == '"') {
      Value v;
      v.data = String{text.substr(pos, 3) == "\"\"\"" ? detail::multiline_basic_string(*this)
                                                      : basic_string()};
      detail::keep_written_form(v, view(start), scratch);
      return v;
    }
    if (c == '\'') {
      Value v;
      v.data = String{text.substr(pos, 3) == "'''" ? detail::multiline_literal_string(*this)
                                                   : literal_string()};
      detail::keep_written_form(v, view(start), scratch);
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
      Value v = date || time ? detail::datetime(
                                   *this, start,
                                   date ? detail::DatetimeStart::DATE : detail::DatetimeStart::TIME)
                             : detail::number(*this, start);
      detail::keep_written_form(v, view(start), scratch);
      return v;
    }
    fail(pos, "expected a value" + found());
  }

  std::string basic_string() {
    std::string out;
    detail::basic_string(*this, out);
    return out;
  }

  std::string literal_string() {
    std::string out;
    detail::literal_string(*this, out);
    return out;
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
      std::vector<std::string> names;
      detail::key_path(*this, depth, names);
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
        detail::add_inline_entry(table, names, std::move(entry), key_start);
        continue;
      }
      if (peek() == '}') {
        ++pos;
        detail::add_inline_entry(table, names, std::move(entry), key_start);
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

  // ---- Lines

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

  // std-table = "[" ws key ws "]"; array-table = "[[" ws key ws "]]"; then the rest of the line.
  // `pending` is the comment and blank lines before it.
  Section header_line(Table& root, Table& previous, std::string_view pending) {
    std::size_t header_start = pos;
    bool array = peek(1) == '[';
    pos += array ? 2 : 1;
    std::size_t key_start = pos;
    skip_ws();
    std::vector<std::string>& names = line_names;
    detail::key_path(*this, 0, names);
    check_depth(static_cast<int>(names.size()), header_start);
    skip_ws();
    std::string_view header = view(key_start);
    if (peek() != ']')
      fail(pos, std::string("expected '") + (array ? "]]" : "]") + "' to close the table header" +
                    found());
    ++pos;
    if (array) {
      if (peek() != ']') fail(pos, "expected ']]' to close the array-of-tables header" + found());
      ++pos;
    }
    LineEnd end;
    std::string_view suffix = rest_of_line("the table header", end);
    // The section before is complete: give back what its growth reserved, before the peak.
    detail::release_spare(previous);
    Table& table = detail::define_table(root, names, array, header_start);
    // The default before a header is one blank line, except at the very start of the text.
    bool first = next_line == 0 && next_header == 1;
    if (first || pending != line_break(crlf)) table.decor.prefix = pending;
    table.decor.suffix = unless_default(suffix, "");
    table.line_end = end;
    table.header = written_key(header, names, scratch);
    table.position = next_header++;
    return Section{&table, static_cast<int>(names.size())};
  }

  // keyval = key keyval-sep val; then the rest of the line. `pending` is the comment and blank
  // lines before it.
  void key_value_line(Section section, std::string_view pending) {
    if (int c = peek(); !is_bare_key_char(c) && c != '"' && c != '\'') {
      fail(pos, "expected a key, a table header or a comment" + found());
    }
    Key key;
    if (!pending.empty()) key.decor.prefix = pending;
    std::size_t key_start = pos;
    std::vector<std::string>& names = line_names;
    detail::key_path(*this, section.depth, names);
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
    Value v = value(section.depth + static_cast<int>(names.size()));
    v.decor.prefix = unless_default(value_prefix, DEFAULT_VALUE_PREFIX);
    v.decor.suffix = unless_default(rest_of_line("the value", key.line_end), "");
    key.position = next_line++;
    detail::add_key_value(*section.table, names, std::move(key), std::move(v), key_start);
  }

  // The line ends the document writes, and its byte-order mark: one, remembered to be written
  // back; a second one is content.
  void opening(Document& doc) {
    std::size_t first_break = text.find('\n');
    crlf =
        first_break != std::string_view::npos && first_break > 0 && text[first_break - 1] == '\r';
    doc.crlf = crlf;
    if (text.starts_with(text::BYTE_ORDER_MARK)) {
      doc.bom = true;
      pos = text::BYTE_ORDER_MARK.size();
    }
  }

  // toml = expression *( newline expression )
  Document document() {
    Document doc;
    opening(doc);
    Section section{&doc.root, 0};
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
      if (c == '[') {
        section = header_line(doc.root, *section.table, view(pending_start));
      } else {
        key_value_line(section, view(pending_start));
      }
      pending_start = pos;
    }
    detail::release_spare_everywhere(doc.root);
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
  } catch (const detail::ParseFailure& failure) {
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
  } catch (const detail::ParseFailure& failure) {
    return std::unexpected(ParseError{failure.message, failure.offset});
  }
}

}  // namespace connector::toml
