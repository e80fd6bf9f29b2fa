// Recursive-descent parser of JSON with comments into the lossless syntax tree.
// Grammar: https://www.rfc-editor.org/rfc/rfc8259#section-2, with comments as white space and
// an optional comma before a closing bracket or brace.
#include "jsonc/parser.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "jsonc/literal.h"
#include "text/ascii.h"
#include "text/line_column.h"
#include "text/utf8.h"

namespace connector::jsonc {

namespace {

// The text is read twice: a first pass checks it and counts the children of every inner node,
// a second builds the tree with child storage of exact size. Growing vectors would touch about
// three times the memory, and fresh memory dominates the time on large files.
struct Parser {
  // All node texts of the tree are views into this text, so it must outlive them.
  std::string_view text;
  std::size_t pos = 0;
  // The count of arrays and objects currently open; properties do not add to it.
  int depth = 0;
  // Set on the first refusal; every function returns false from then on.
  std::string description;
  std::size_t error_offset = 0;

  bool counting = true;
  // Inner nodes open in the same order in both passes, so the second pass finds each node's count
  // by stepping `next` through this vector.
  std::vector<std::uint32_t> counts;  // children of each inner node, in the order they open
  // Indexes into `counts`; the back is the innermost node whose children are being counted.
  std::vector<std::size_t> open;      // first pass: the inner nodes not yet closed
  std::size_t next = 0;               // second pass: the next inner node to open

  // It always returns false, so callers can write `return fail(...)`.
  bool fail(std::string why, std::size_t offset) {
    description = std::move(why);
    error_offset = offset;
    return false;
  }

  bool at_end() const { return pos >= text.size(); }

  // In the first pass a leaf is only counted as a child of the innermost open node, and no Node is
  // built.
  void leaf(std::vector<Node>& into, NodeKind kind, std::size_t length) {
    if (counting) {
      // `open` is never empty here: document() opens the DOCUMENT node before any leaf is read.
      ++counts[open.back()];
    } else {
      into.push_back(Node{kind, text.substr(pos, length), {}});
    }
    pos += length;
  }

  Node begin(NodeKind kind) {
    Node node{kind, {}, {}};
    if (counting) {
      open.push_back(counts.size());
      counts.push_back(0);
    } else {
      // Reserving the exact count means the pushes in the second pass never reallocate.
      node.children.reserve(counts[next++]);
    }
    return node;
  }

  void end(std::vector<Node>& into, Node&& node) {
    if (counting) {
      open.pop_back();
      // A closed inner node counts as one child of its parent. Only DOCUMENT has no parent, so
      // `open` is empty after it closes.
      if (!open.empty()) ++counts[open.back()];
    } else {
      into.push_back(std::move(node));
    }
  }

  // White space and comments, each as its own leaf.
  bool trivia(std::vector<Node>& into) {
    while (!at_end()) {
      char c = text[pos];
      // A run of spaces and tabs becomes one leaf. Each line break gets its own leaf, with "\r\n"
      // as one leaf of two bytes.
      if (c == ' ' || c == '\t') {
        std::size_t end = pos + 1;
        while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
        leaf(into, NodeKind::WHITESPACE, end - pos);
      } else if (c == '\n') {
        leaf(into, NodeKind::LINE_BREAK, 1);
      } else if (c == '\r') {
        leaf(into, NodeKind::LINE_BREAK, pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1);
      } else if (c == '/') {
        if (pos + 1 >= text.size()) return fail("EOF while parsing a comment", text.size());
        if (text[pos + 1] == '/') {
          // A line comment stops before its line break, which becomes a separate LINE_BREAK leaf.
          // At the end of the text the comment runs to text.size().
          std::size_t end = text.find_first_of("\r\n", pos + 2);
          if (end == std::string_view::npos) end = text.size();
          leaf(into, NodeKind::LINE_COMMENT, end - pos);
        } else if (text[pos + 1] == '*') {
          std::size_t close = text.find("*/", pos + 2);
          if (close == std::string_view::npos) {
            return fail("EOF while parsing a comment", text.size());
          }
          leaf(into, NodeKind::BLOCK_COMMENT, close + 2 - pos);
        } else {
          return fail("expected `/` or `*` after `/`", pos + 1);
        }
      } else {
        break;
      }
    }
    return true;
  }

  bool value(std::vector<Node>& into) {
    if (at_end()) return fail("EOF while parsing a value", pos);
    switch (text[pos]) {
      case '{':
        return object(into);
      case '[':
        return array(into);
      case '"':
        return string(into);
      case 't':
        return literal(into, "true", NodeKind::TRUE_LITERAL);
      case 'f':
        return literal(into, "false", NodeKind::FALSE_LITERAL);
      case 'n':
        return literal(into, "null", NodeKind::NULL_LITERAL);
      default:
        // A leading '+' or '.' is not a number start and fails as "expected value".
        if (text[pos] == '-' || text::is_ascii_digit(text[pos])) return number(into);
        return fail("expected value", pos);
    }
  }

  bool literal(std::vector<Node>& into, std::string_view word, NodeKind kind) {
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (pos + i >= text.size()) return fail("EOF while parsing a value", text.size());
      // "nul" at the end of the text reports EOF; "nulx" reports at the x. For "nullx", the x is
      // left to the caller, which refuses it.
      if (text[pos + i] != word[i]) return fail("expected ident", pos + i);
    }
    leaf(into, kind, word.size());
    return true;
  }

  bool number(std::vector<Node>& into) {
    auto length = detail::scan_number(text.substr(pos));
    if (!length) return fail(length.error().description, pos + length.error().offset);
    if (counting) {
      // The range check runs only in the first pass; the second pass reads a text that has already
      // been accepted.
      auto number = detail::number_value(text.substr(pos, *length));
      if (!number) return fail(number.error(), pos);
    }
    leaf(into, NodeKind::NUMBER, *length);
    return true;
  }

  bool string(std::vector<Node>& into) {
    auto length = detail::scan_string(text.substr(pos), nullptr);
    // Literal offsets are relative to the literal's start, so pos is added to turn them into
    // offsets in the whole text.
    if (!length) return fail(length.error().description, pos + length.error().offset);
    leaf(into, NodeKind::STRING, *length);
    return true;
  }

  bool enter() {
    // MAX_DEPTH levels are accepted and level MAX_DEPTH + 1 is refused. A successful pass brings
    // depth back to 0.
    if (++depth > MAX_DEPTH) return fail("recursion limit exceeded", pos);
    return true;
  }

  // array = begin-array [ value *( value-separator value ) [ value-separator ] ] end-array
  bool array(std::vector<Node>& into) {
    if (!enter()) return false;
    Node node = begin(NodeKind::ARRAY);
    std::vector<Node>& children = node.children;
    leaf(children, NodeKind::OPEN_BRACKET, 1);
    if (!trivia(children)) return false;
    // An empty array such as "[ ]" skips the loop, leaving only brackets and trivia as children.
    if (!at_end() && text[pos] != ']') {
      while (true) {
        if (!value(children) || !trivia(children)) return false;
        if (at_end()) return fail("EOF while parsing a list", pos);
        if (text[pos] == ']') break;
        if (text[pos] != ',') return fail("expected `,` or `]`", pos);
        leaf(children, NodeKind::COMMA, 1);
        if (!trivia(children)) return false;
        // A trailing comma, as in "[1,]", ends the list here; the comma stays as a child.
        if (!at_end() && text[pos] == ']') break;
      }
    }
    if (at_end()) return fail("EOF while parsing a list", pos);
    leaf(children, NodeKind::CLOSE_BRACKET, 1);
    end(into, std::move(node));
    --depth;
    return true;
  }

  // object = begin-object [ member *( value-separator member ) [ value-separator ] ] end-object
  bool object(std::vector<Node>& into) {
    if (!enter()) return false;
    Node node = begin(NodeKind::OBJECT);
    std::vector<Node>& children = node.children;
    leaf(children, NodeKind::OPEN_BRACE, 1);
    if (!trivia(children)) return false;
    if (!at_end() && text[pos] != '}') {
      while (true) {
        if (at_end()) return fail("EOF while parsing an object", pos);
        // Every PROPERTY therefore begins with a STRING child, which property_name and
        // find_property read through front().
        if (text[pos] != '"') return fail("key must be a string", pos);
        if (!property(children) || !trivia(children)) return false;
        if (at_end()) return fail("EOF while parsing an object", pos);
        if (text[pos] == '}') break;
        if (text[pos] != ',') return fail("expected `,` or `}`", pos);
        leaf(children, NodeKind::COMMA, 1);
        if (!trivia(children)) return false;
        // The trailing comma of "{\"a\":1,}" ends the object here.
        if (!at_end() && text[pos] == '}') break;
      }
    }
    if (at_end()) return fail("EOF while parsing an object", pos);
    leaf(children, NodeKind::CLOSE_BRACE, 1);
    end(into, std::move(node));
    --depth;
    return true;
  }

  // member = string name-separator value
  bool property(std::vector<Node>& into) {
    // The children are the name, trivia, COLON, trivia and the value. Trivia after the value goes
    // to the object, so the value is always the last child, which property_value relies on.
    Node node = begin(NodeKind::PROPERTY);
    std::vector<Node>& children = node.children;
    if (!string(children) || !trivia(children)) return false;
    if (at_end()) return fail("EOF while parsing an object", pos);
    if (text[pos] != ':') return fail("expected `:`", pos);
    leaf(children, NodeKind::COLON, 1);
    if (!trivia(children) || !value(children)) return false;
    end(into, std::move(node));
    return true;
  }

  // JSON-text = ws value ws, where the value may be missing altogether.
  bool document(Node& out) {
    // DOCUMENT opens first, so counts[0] holds its children.
    Node node = begin(NodeKind::DOCUMENT);
    std::vector<Node>& children = node.children;
    if (!trivia(children)) return false;
    if (!at_end()) {
      if (!value(children) || !trivia(children)) return false;
      if (!at_end()) return fail("trailing characters", pos);
    }
    // end() needs a vector to push into. It only pushes in the second pass, so `none` is empty in
    // the first pass and front() is read only in the second.
    std::vector<Node> none;
    end(none, std::move(node));
    if (!counting) out = std::move(none.front());
    return true;
  }
};

// Reads the value of a text that the Parser has accepted, without building a tree.
struct ValueReader {
  std::string_view text;
  std::size_t pos = 0;

  // Only text that Parser has accepted reaches here, so every comment is known to be closed.
  void skip_trivia() {
    while (pos < text.size()) {
      char c = text[pos];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++pos;
      } else if (c == '/' && text[pos + 1] == '/') {
        pos = std::min(text.find_first_of("\r\n", pos + 2), text.size());
      } else if (c == '/') {
        pos = text.find("*/", pos + 2) + 2;
      } else {
        return;
      }
    }
  }

  std::string string() {
    std::string decoded;
    pos += *detail::scan_string(text.substr(pos), &decoded);
    return decoded;
  }

  json::Value value() {
    switch (text[pos]) {
      case '{': {
        ++pos;
        json::Object object;
        skip_trivia();
        // Any trailing comma has already been taken by the ',' check, so the next non-trivia byte
        // is either a name or the closing brace.
        while (text[pos] != '}') {
          std::string name = string();
          skip_trivia();
          // In accepted text, only the colon can follow the name and its trivia.
          ++pos;  // the colon
          skip_trivia();
          object.set(std::move(name), value());
          skip_trivia();
          if (text[pos] == ',') ++pos;
          skip_trivia();
        }
        ++pos;
        return json::Value(std::move(object));
      }
      case '[': {
        ++pos;
        json::Array array;
        skip_trivia();
        while (text[pos] != ']') {
          array.push_back(value());
          skip_trivia();
          if (text[pos] == ',') ++pos;
          skip_trivia();
        }
        ++pos;
        return json::Value(std::move(array));
      }
      case '"':
        return json::Value(string());
      case 't':
        // Accepted text holds the whole word here: four bytes for true, five for false, four for
        // null.
        pos += 4;
        return json::Value(true);
      case 'f':
        pos += 5;
        return json::Value(false);
      case 'n':
        pos += 4;
        return json::Value();
      default: {
        std::size_t length = *detail::scan_number(text.substr(pos));
        // Parser's first pass already ran number_value on this same text without error, so both
        // expected results hold values.
        json::Value number = *detail::number_value(text.substr(pos, length));
        pos += length;
        return number;
      }
    }
  }
};

ParseError make_error(std::string_view text, std::string description, std::size_t offset) {
  // Converts the byte offset into the line and column that ParseError carries.
  auto where = text::line_column_at(text, offset);
  return ParseError{std::move(description), offset, where.line, where.column};
}

}  // namespace

std::expected<SyntaxTree, ParseError> parse_tree(std::string_view text) {
  // UTF-8 is checked first, so an invalid byte is reported at its offset before any syntax error
  // that may come later.
  if (std::size_t bad = text::valid_utf8_prefix(text); bad < text.size()) {
    return std::unexpected(make_error(text, "invalid UTF-8", bad));
  }
  SyntaxTree tree;
  // The tree keeps its own copy of the text. Its shared_ptr goes into tree.buffers so that the
  // node views stay valid for as long as the tree, and its copies, hold it.
  auto buffer = std::make_shared<const std::string>(text);
  Parser parser;
  // The parser reads from the owned copy, not from the caller's text, so the leaves point into
  // `buffer`.
  parser.text = *buffer;
  // First pass: it only checks and counts, and never assigns tree.document.
  if (!parser.document(tree.document)) {
    return std::unexpected(make_error(text, std::move(parser.description), parser.error_offset));
  }
  // Only pos is reset. `counts` and `next` carry the sizes into the second pass, and depth is
  // already back at 0.
  parser.pos = 0;
  parser.counting = false;
  // The same text passed the first pass, so its result is not checked.
  parser.document(tree.document);
  tree.buffers.push_back(std::move(buffer));
  return tree;
}

std::expected<std::optional<json::Value>, ParseError> parse_value(std::string_view text) {
  if (std::size_t bad = text::valid_utf8_prefix(text); bad < text.size()) {
    return std::unexpected(make_error(text, "invalid UTF-8", bad));
  }
  Parser parser;
  parser.text = text;
  // The counting pass never writes into this node.
  Node unused;
  if (!parser.document(unused)) {
    return std::unexpected(make_error(text, std::move(parser.description), parser.error_offset));
  }
  // The second reading builds json values straight from the accepted text, with no tree.
  ValueReader reader{text};
  reader.skip_trivia();
  // The text held only trivia.
  if (reader.pos == text.size()) return std::optional<json::Value>();
  return std::optional<json::Value>(reader.value());
}

}  // namespace connector::jsonc
