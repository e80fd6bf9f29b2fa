// Reading and rendering the lossless syntax tree.
#include "jsonc/syntax_tree.h"

#include <cassert>

#include "jsonc/literal.h"

namespace connector::jsonc {

bool is_trivia(NodeKind kind) {
  return kind == NodeKind::WHITESPACE || kind == NodeKind::LINE_BREAK ||
         kind == NodeKind::LINE_COMMENT || kind == NodeKind::BLOCK_COMMENT;
}

bool is_value(NodeKind kind) {
  switch (kind) {
    case NodeKind::OBJECT:
    case NodeKind::ARRAY:
    case NodeKind::STRING:
    case NodeKind::NUMBER:
    case NodeKind::TRUE_LITERAL:
    case NodeKind::FALSE_LITERAL:
    case NodeKind::NULL_LITERAL:
      return true;
    default:
      return false;
  }
}

// Leaves have no children and inner nodes have empty text in parsed trees. Appending each node's
// text before its children therefore rebuilds the source bytes in order.
void render_to(const Node& node, std::string& out) {
  out.append(node.text);
  for (const Node& child : node.children) render_to(child, out);
}

std::string render(const Node& node) {
  std::string out;
  render_to(node, out);
  return out;
}

std::string render(const SyntaxTree& tree) {
  // The sum of buffer sizes is only a capacity hint; the rendered length can differ from it.
  std::size_t size = 0;
  for (const auto& buffer : tree.buffers) size += buffer->size();
  std::string out;
  out.reserve(size);
  render_to(tree.document, out);
  return out;
}

const Node* root_value(const SyntaxTree& tree) {
  // The first value child is returned, skipping the trivia around it. A text of only comments
  // gives null.
  for (const Node& child : tree.document.children) {
    if (is_value(child.kind)) return &child;
  }
  return nullptr;
}

Node* root_value(SyntaxTree& tree) {
  return const_cast<Node*>(root_value(static_cast<const SyntaxTree&>(tree)));
}

const Node* root_object(const SyntaxTree& tree) {
  const Node* value = root_value(tree);
  return value && value->kind == NodeKind::OBJECT ? value : nullptr;
}

Node* root_object(SyntaxTree& tree) {
  return const_cast<Node*>(root_object(static_cast<const SyntaxTree&>(tree)));
}

std::string property_name(const Node& property) {
  assert(property.kind == NodeKind::PROPERTY && !property.children.empty());
  // The parser always places the name STRING first among a property's children.
  return detail::decode_string(property.children.front().text);
}

const Node& property_value(const Node& property) {
  assert(property.kind == NodeKind::PROPERTY && !property.children.empty());
  // The value is always the last child of a PROPERTY, since trivia after it belongs to the object.
  return property.children.back();
}

Node& property_value(Node& property) {
  return const_cast<Node&>(property_value(static_cast<const Node&>(property)));
}

std::vector<PropertyEntry> list_properties(const Node& object) {
  std::vector<PropertyEntry> entries;
  for (const Node& child : object.children) {
    // Properties are listed in source order, and a name given twice appears twice.
    if (child.kind == NodeKind::PROPERTY) entries.push_back({property_name(child), &child});
  }
  return entries;
}

const Node* find_property(const Node& object, std::string_view name) {
  for (const Node& child : object.children) {
    if (child.kind != NodeKind::PROPERTY) continue;
    std::string_view literal = child.children.front().text;
    // Most names have no escapes: compare the literal's inside without decoding.
    if (literal.find('\\') == std::string_view::npos) {
      // The literal includes its quotation marks, so the inside is compared: a quoted "a" gives a.
      // The first matching property is returned.
      if (literal.substr(1, literal.size() - 2) == name) return &child;
    } else if (detail::decode_string(literal) == name) {
      return &child;
    }
  }
  return nullptr;
}

Node* find_property(Node& object, std::string_view name) {
  return const_cast<Node*>(find_property(static_cast<const Node&>(object), name));
}

json::Value to_value(const Node& value) {
  switch (value.kind) {
    case NodeKind::STRING:
      return json::Value(detail::decode_string(value.text));
    case NodeKind::NUMBER: {
      auto number = detail::number_value(value.text);
      assert(number);  // the parser refuses numbers out of range
      // When assert is disabled, a refused number becomes a default Value instead of stopping the
      // program.
      return number ? std::move(*number) : json::Value();
    }
    case NodeKind::TRUE_LITERAL:
      return json::Value(true);
    case NodeKind::FALSE_LITERAL:
      return json::Value(false);
    case NodeKind::ARRAY: {
      json::Array array;
      for (const Node& child : value.children) {
        // Brackets, commas and trivia are skipped; only value children become elements.
        if (is_value(child.kind)) array.push_back(to_value(child));
      }
      return json::Value(std::move(array));
    }
    case NodeKind::OBJECT: {
      json::Object object;
      for (const Node& child : value.children) {
        if (child.kind == NodeKind::PROPERTY)
          object.set(property_name(child), to_value(property_value(child)));
      }
      return json::Value(std::move(object));
    }
    default:
      // Non-value kinds such as PROPERTY, punctuation and trivia give a default Value.
      return json::Value();
  }
}

}  // namespace connector::jsonc
