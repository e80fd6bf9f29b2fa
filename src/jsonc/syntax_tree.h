// A lossless syntax tree of a JSON-with-comments text: every byte of the text, comments and white
// space included, sits in exactly one leaf, so rendering the tree gives the text back byte for
// byte.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace connector::jsonc {

enum class NodeKind {
  // Inner nodes: their text is their children's text in order.
  DOCUMENT,  // trivia, at most one value, trivia
  OBJECT,    // OPEN_BRACE, then properties, commas and trivia, CLOSE_BRACE
  ARRAY,     // OPEN_BRACKET, then values, commas and trivia, CLOSE_BRACKET
  PROPERTY,  // STRING (the name), trivia, COLON, trivia, the value
  // Value leaves, holding their literal as written.
  STRING,
  NUMBER,
  TRUE_LITERAL,
  FALSE_LITERAL,
  NULL_LITERAL,
  // Punctuation.
  OPEN_BRACE,
  CLOSE_BRACE,
  OPEN_BRACKET,
  CLOSE_BRACKET,
  COMMA,
  COLON,
  // Trivia.
  WHITESPACE,     // a run of spaces and tabs
  LINE_BREAK,     // "\n", "\r\n" or a lone "\r"
  LINE_COMMENT,   // "//" up to the line break, which is not part of it
  BLOCK_COMMENT,  // "/*" through "*/"
};

// One node. A leaf's text points into one of its tree's buffers: a node is only valid inside the
// SyntaxTree it came from.
struct Node {
  NodeKind kind = NodeKind::DOCUMENT;
  std::string_view text;
  std::vector<Node> children;
};

// A parsed text. Copies share the (immutable) buffers, so a copy can be edited on its own.
struct SyntaxTree {
  Node document;
  std::vector<std::shared_ptr<const std::string>> buffers;
};

bool is_trivia(NodeKind kind);
bool is_value(NodeKind kind);  // OBJECT, ARRAY and the value leaves

// The text of a node and everything under it.
std::string render(const Node& node);
void render_to(const Node& node, std::string& out);
std::string render(const SyntaxTree& tree);

// The document's value, or null when the text holds none (only comments and white space).
const Node* root_value(const SyntaxTree& tree);
Node* root_value(SyntaxTree& tree);
// The document's value when it is an object, else null.
const Node* root_object(const SyntaxTree& tree);
Node* root_object(SyntaxTree& tree);

// A property's name decoded from its string literal, and its value node.
std::string property_name(const Node& property);
const Node& property_value(const Node& property);
Node& property_value(Node& property);

struct PropertyEntry {
  std::string name;      // decoded
  const Node* property;  // valid until the object's own children change
};

// The properties of an object in document order, duplicates included.
std::vector<PropertyEntry> list_properties(const Node& object);

// The first property of the object with that decoded name, or null.
const Node* find_property(const Node& object, std::string_view name);
Node* find_property(Node& object, std::string_view name);

// The JSON value of a value node. Objects keep member order; a name given twice keeps its first
// position and takes the last value.
json::Value to_value(const Node& value);

}  // namespace connector::jsonc
