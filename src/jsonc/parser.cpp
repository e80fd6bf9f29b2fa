// Recursive-descent parser of JSON with comments into the lossless syntax tree.
// Grammar: https://www.rfc-editor.org/rfc/rfc8259#section-2, with comments as white space and
// an optional comma before a closing bracket or brace.
#include "jsonc/parser.h"

#include <utility>

#include "jsonc/literal.h"

namespace connector::jsonc {

namespace {

struct Parser {
  std::string_view text;
  std::size_t pos = 0;
  int depth = 0;
  // Set on the first refusal; every function returns false from then on.
  std::string description;
  std::size_t error_offset = 0;

  bool fail(std::string why, std::size_t offset) {
    description = std::move(why);
    error_offset = offset;
    return false;
  }

  bool at_end() const { return pos >= text.size(); }

  void leaf(std::vector<Node>& into, NodeKind kind, std::size_t length) {
    into.push_back(Node{kind, text.substr(pos, length), {}});
    pos += length;
  }

  // White space and comments, each as its own leaf.
  bool trivia(std::vector<Node>& into) {
    while (!at_end()) {
      char c = text[pos];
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
          std::size_t end = text.find_first_of("\r\n", pos + 2);
          if (end == std::string_view::npos) end = text.size();
          leaf(into, NodeKind::LINE_COMMENT, end - pos);
        } else if (text[pos + 1] == '*') {
          std::size_t close = text.find("*/", pos + 2);
          if (close == std::string_view::npos)
            return fail("EOF while parsing a comment", text.size());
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
        if (text[pos] == '-' || (text[pos] >= '0' && text[pos] <= '9')) return number(into);
        return fail("expected value", pos);
    }
  }

  bool literal(std::vector<Node>& into, std::string_view word, NodeKind kind) {
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (pos + i >= text.size()) return fail("EOF while parsing a value", text.size());
      if (text[pos + i] != word[i]) return fail("expected ident", pos + i);
    }
    leaf(into, kind, word.size());
    return true;
  }

  bool number(std::vector<Node>& into) {
    auto length = detail::scan_number(text.substr(pos));
    if (!length) return fail(length.error().description, pos + length.error().offset);
    auto number = detail::number_value(text.substr(pos, *length));
    if (!number) return fail(number.error(), pos);
    leaf(into, NodeKind::NUMBER, *length);
    return true;
  }

  bool string(std::vector<Node>& into) {
    auto length = detail::scan_string(text.substr(pos), nullptr);
    if (!length) return fail(length.error().description, pos + length.error().offset);
    leaf(into, NodeKind::STRING, *length);
    return true;
  }

  bool enter() {
    if (++depth > MAX_DEPTH) return fail("recursion limit exceeded", pos);
    return true;
  }

  bool array(std::vector<Node>& into) {
    if (!enter()) return false;
    Node node{NodeKind::ARRAY, {}, {}};
    leaf(node.children, NodeKind::OPEN_BRACKET, 1);
    if (!trivia(node.children)) return false;
    // array = begin-array [ value *( value-separator value ) [ value-separator ] ] end-array
    if (!at_end() && text[pos] != ']') {
      while (true) {
        if (!value(node.children) || !trivia(node.children)) return false;
        if (at_end()) return fail("EOF while parsing a list", pos);
        if (text[pos] == ']') break;
        if (text[pos] != ',') return fail("expected `,` or `]`", pos);
        leaf(node.children, NodeKind::COMMA, 1);
        if (!trivia(node.children)) return false;
        if (!at_end() && text[pos] == ']') break;
      }
    }
    if (at_end()) return fail("EOF while parsing a list", pos);
    leaf(node.children, NodeKind::CLOSE_BRACKET, 1);
    into.push_back(std::move(node));
    --depth;
    return true;
  }

  bool object(std::vector<Node>& into) {
    if (!enter()) return false;
    Node node{NodeKind::OBJECT, {}, {}};
    leaf(node.children, NodeKind::OPEN_BRACE, 1);
    if (!trivia(node.children)) return false;
    // object = begin-object [ member *( value-separator member ) [ value-separator ] ] end-object
    if (!at_end() && text[pos] != '}') {
      while (true) {
        if (at_end()) return fail("EOF while parsing an object", pos);
        if (text[pos] != '"') return fail("key must be a string", pos);
        if (!property(node.children) || !trivia(node.children)) return false;
        if (at_end()) return fail("EOF while parsing an object", pos);
        if (text[pos] == '}') break;
        if (text[pos] != ',') return fail("expected `,` or `}`", pos);
        leaf(node.children, NodeKind::COMMA, 1);
        if (!trivia(node.children)) return false;
        if (!at_end() && text[pos] == '}') break;
      }
    }
    if (at_end()) return fail("EOF while parsing an object", pos);
    leaf(node.children, NodeKind::CLOSE_BRACE, 1);
    into.push_back(std::move(node));
    --depth;
    return true;
  }

  // member = string name-separator value
  bool property(std::vector<Node>& into) {
    Node node{NodeKind::PROPERTY, {}, {}};
    if (!string(node.children) || !trivia(node.children)) return false;
    if (at_end()) return fail("EOF while parsing an object", pos);
    if (text[pos] != ':') return fail("expected `:`", pos);
    leaf(node.children, NodeKind::COLON, 1);
    if (!trivia(node.children) || !value(node.children)) return false;
    into.push_back(std::move(node));
    return true;
  }

  // JSON-text = ws value ws, where the value may be missing altogether.
  bool document(Node& doc) {
    if (!trivia(doc.children)) return false;
    if (at_end()) return true;
    if (!value(doc.children) || !trivia(doc.children)) return false;
    if (!at_end()) return fail("trailing characters", pos);
    return true;
  }
};

ParseError make_error(std::string_view text, std::string description, std::size_t offset) {
  auto where = json::line_column_at(text, offset);
  return ParseError{std::move(description), offset, where.line, where.column};
}

}  // namespace

std::expected<SyntaxTree, ParseError> parse_tree(std::string_view text) {
  if (std::size_t bad = detail::find_invalid_utf8(text); bad < text.size()) {
    return std::unexpected(make_error(text, "invalid UTF-8", bad));
  }
  SyntaxTree tree;
  auto buffer = std::make_shared<const std::string>(text);
  Parser parser;
  parser.text = *buffer;
  if (!parser.document(tree.document)) {
    return std::unexpected(make_error(text, std::move(parser.description), parser.error_offset));
  }
  tree.buffers.push_back(std::move(buffer));
  return tree;
}

std::expected<std::optional<json::Value>, ParseError> parse_value(std::string_view text) {
  auto tree = parse_tree(text);
  if (!tree) return std::unexpected(std::move(tree.error()));
  const Node* value = root_value(*tree);
  if (!value) return std::optional<json::Value>();
  return std::optional<json::Value>(to_value(*value));
}

}  // namespace connector::jsonc
