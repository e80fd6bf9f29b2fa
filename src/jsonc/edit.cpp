// Format-keeping edits of the syntax tree. New text is rendered in the file's layout and then
// parsed, so the nodes spliced into the tree are exactly what the parser would have built.
#include "jsonc/edit.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "json/writer.h"
#include "jsonc/literal.h"
#include "jsonc/parser.h"

namespace connector::jsonc {

namespace {

bool is_inner(NodeKind kind) {
  return kind == NodeKind::DOCUMENT || kind == NodeKind::OBJECT || kind == NodeKind::ARRAY ||
         kind == NodeKind::PROPERTY;
}

// Follows the leaves in document order, keeping the indentation of the current line.
struct LineTracker {
  std::string indent;
  bool at_line_start = true;  // nothing but spaces and tabs yet on this line

  void leaf(const Node& node) {
    switch (node.kind) {
      case NodeKind::LINE_BREAK:
        indent.clear();
        at_line_start = true;
        break;
      case NodeKind::WHITESPACE:
        if (at_line_start) indent += node.text;
        break;
      case NodeKind::BLOCK_COMMENT: {
        // A comment over several lines: its last line is the current line.
        std::size_t nl = node.text.find_last_of("\r\n");
        if (nl != std::string_view::npos) {
          std::string_view rest = node.text.substr(nl + 1);
          indent = std::string(rest.substr(0, rest.find_first_not_of(" \t")));
        }
        at_line_start = false;
        break;
      }
      default:
        at_line_start = false;
        break;
    }
  }
};

struct Location {
  const Node* parent = nullptr;
  std::string line_indent;   // of the line on which the node starts
  bool starts_line = false;  // only spaces and tabs before it on that line
  int depth = 0;             // objects and arrays around the node
};

bool locate(const Node& node, const Node* target, const Node* parent, int depth, LineTracker& lines,
            Location& out) {
  if (&node == target) {
    out = {parent, lines.indent, lines.at_line_start, depth};
    return true;
  }
  if (!is_inner(node.kind)) {
    lines.leaf(node);
    return false;
  }
  if (node.kind == NodeKind::OBJECT || node.kind == NodeKind::ARRAY) ++depth;
  for (const Node& child : node.children) {
    if (locate(child, target, &node, depth, lines, out)) return true;
  }
  return false;
}

std::optional<Location> locate(const SyntaxTree& tree, const Node& target) {
  LineTracker lines;
  Location location;
  if (!locate(tree.document, &target, nullptr, 0, lines, location)) return std::nullopt;
  return location;
}

const Node* first_line_break(const Node& node) {
  if (node.kind == NodeKind::LINE_BREAK) return &node;
  for (const Node& child : node.children) {
    if (const Node* found = first_line_break(child)) return found;
  }
  return nullptr;
}

// The first property whose name, colon and value sit on one line with nothing but spaces between.
const Node* first_plain_property(const Node& node) {
  if (node.kind == NodeKind::PROPERTY) {
    bool plain = true;
    for (std::size_t i = 1; i + 1 < node.children.size(); ++i) {
      NodeKind kind = node.children[i].kind;
      if (kind != NodeKind::WHITESPACE && kind != NodeKind::COLON) plain = false;
    }
    if (plain) return &node;
  }
  for (const Node& child : node.children) {
    if (const Node* found = first_plain_property(child)) return found;
  }
  return nullptr;
}

// The indentation unit: how much deeper than its container's opening line the first item (or
// comment) that begins a line inside a container is indented.
void find_indent_unit(const Node& node, LineTracker& lines, std::vector<std::string>& containers,
                      std::optional<std::string>& unit) {
  if (!is_inner(node.kind)) {
    lines.leaf(node);
    return;
  }
  bool container = node.kind == NodeKind::OBJECT || node.kind == NodeKind::ARRAY;
  if (container) containers.push_back(lines.indent);
  for (const Node& child : node.children) {
    if (unit) return;
    bool item = child.kind != NodeKind::WHITESPACE && child.kind != NodeKind::LINE_BREAK &&
                child.kind != NodeKind::OPEN_BRACE && child.kind != NodeKind::OPEN_BRACKET &&
                child.kind != NodeKind::CLOSE_BRACE && child.kind != NodeKind::CLOSE_BRACKET;
    if (container && item && lines.at_line_start) {
      const std::string& outer = containers.back();
      if (lines.indent.size() > outer.size() && lines.indent.starts_with(outer)) {
        unit = lines.indent.substr(outer.size());
        return;
      }
    }
    find_indent_unit(child, lines, containers, unit);
  }
  if (container) containers.pop_back();
}

bool has_line_break_child(const Node& node, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to && i < node.children.size(); ++i) {
    if (node.children[i].kind == NodeKind::LINE_BREAK) return true;
  }
  return false;
}

std::optional<std::string> find_bad_number(const CstValue& value) {
  if (const auto* number = std::get_if<CstNumber>(&value.data)) {
    if (!detail::is_number_text(number->text)) return number->text;
  } else if (const auto* array = std::get_if<CstArray>(&value.data)) {
    for (const CstValue& element : array->elements) {
      if (auto bad = find_bad_number(element)) return bad;
    }
  } else if (const auto* object = std::get_if<CstObject>(&value.data)) {
    for (const auto& member : object->members) {
      if (auto bad = find_bad_number(member.second)) return bad;
    }
  }
  return std::nullopt;
}

// How many arrays and objects the value nests.
int nesting(const CstValue& value) {
  int inner = 0;
  if (const auto* array = std::get_if<CstArray>(&value.data)) {
    for (const CstValue& element : array->elements) inner = std::max(inner, nesting(element));
  } else if (const auto* object = std::get_if<CstObject>(&value.data)) {
    for (const auto& member : object->members) inner = std::max(inner, nesting(member.second));
  } else {
    return 0;
  }
  return inner + 1;
}

// Refuses what would not be JSON, or too deep for the reader to read back.
std::expected<void, std::string> check_value(const CstValue& value, int depth_around) {
  if (auto bad = find_bad_number(value)) return std::unexpected("not a JSON number: " + *bad);
  if (depth_around + nesting(value) > MAX_DEPTH) {
    return std::unexpected("the value nests deeper than " + std::to_string(MAX_DEPTH) + " levels");
  }
  return {};
}

// How a new array or object places its items: all on one line, or each on a line of its own.
enum class ItemLayout { ONE_LINE, ONE_PER_LINE };

struct Writer {
  const Layout& layout;
  ItemLayout item_layout;
  std::string out;

  void member_name(std::string_view name) {
    json::write_string(name, out);
    out += layout.before_colon;
    out += ':';
    out += layout.after_colon;
  }

  // Opens a line for an item at `indent`, after the previous item's comma when there is one.
  void item_start(bool first, const std::string& indent) {
    if (!first) out += ',';
    if (item_layout == ItemLayout::ONE_PER_LINE) {
      out += layout.line_break;
      out += indent;
    } else if (!first) {
      out += ' ';
    }
  }

  void value(const CstValue& v, const std::string& indent) {
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>) {
            out += "null";
          } else if constexpr (std::is_same_v<T, bool>) {
            out += x ? "true" : "false";
          } else if constexpr (std::is_same_v<T, CstNumber>) {
            out += x.text;
          } else if constexpr (std::is_same_v<T, std::string>) {
            json::write_string(x, out);
          } else if constexpr (std::is_same_v<T, CstArray>) {
            container(
                '[', ']', x.elements, indent,
                [&](const CstValue& element, const std::string& inner) { value(element, inner); });
          } else {
            container('{', '}', x.members, indent,
                      [&](const auto& member, const std::string& inner) {
                        member_name(member.first);
                        value(member.second, inner);
                      });
          }
        },
        v.data);
  }

  template <class Items, class WriteItem>
  void container(char open, char close, const Items& items, const std::string& indent,
                 WriteItem write_item) {
    out += open;
    if (!items.empty()) {
      std::string inner = indent + layout.indent_unit;
      bool first = true;
      for (const auto& item : items) {
        item_start(first, inner);
        write_item(item, inner);
        first = false;
      }
      if (item_layout == ItemLayout::ONE_PER_LINE) {
        out += layout.line_break;
        out += indent;
      }
    }
    out += close;
  }
};

std::string write_value(const CstValue& value, const Layout& layout, ItemLayout item_layout,
                        const std::string& indent) {
  Writer writer{layout, item_layout, {}};
  writer.value(value, indent);
  return std::move(writer.out);
}

std::string write_member(std::string_view name, const CstValue& value, const Layout& layout,
                         ItemLayout item_layout, const std::string& indent) {
  Writer writer{layout, item_layout, {}};
  writer.member_name(name);
  writer.value(value, indent);
  return std::move(writer.out);
}

std::string unwritable(const ParseError& error) {
  return "the new text does not parse: " + error.message();
}

}  // namespace

CstValue json_value_to_cst_value(const json::Value& value) {
  switch (value.kind()) {
    case json::Kind::NULL_VALUE:
      return CstValue{nullptr};
    case json::Kind::BOOLEAN:
      return CstValue{value.as_bool()};
    case json::Kind::UNSIGNED:
      return CstValue{CstNumber{std::to_string(value.as_unsigned())}};
    case json::Kind::SIGNED:
      return CstValue{CstNumber{std::to_string(value.as_signed())}};
    case json::Kind::DOUBLE:
      if (!std::isfinite(value.as_double())) return CstValue{nullptr};
      return CstValue{CstNumber{json::format_double(value.as_double())}};
    case json::Kind::STRING:
      return CstValue{value.as_string()};
    case json::Kind::ARRAY: {
      CstArray array;
      array.elements.reserve(value.as_array().size());
      for (const json::Value& element : value.as_array())
        array.elements.push_back(json_value_to_cst_value(element));
      return CstValue{std::move(array)};
    }
    case json::Kind::OBJECT: {
      CstObject object;
      object.members.reserve(value.as_object().size());
      for (const auto& [key, member] : value.as_object()) {
        object.members.emplace_back(key, json_value_to_cst_value(member));
      }
      return CstValue{std::move(object)};
    }
  }
  return CstValue{nullptr};
}

Layout detect_layout(const SyntaxTree& tree) {
  Layout layout;
  if (const Node* line_break = first_line_break(tree.document))
    layout.line_break = std::string(line_break->text);
  if (const Node* property = first_plain_property(tree.document)) {
    std::string* side = &layout.before_colon;
    layout.after_colon.clear();
    for (std::size_t i = 1; i + 1 < property->children.size(); ++i) {
      const Node& child = property->children[i];
      if (child.kind == NodeKind::COLON) {
        side = &layout.after_colon;
      } else {
        *side += child.text;
      }
    }
  }
  LineTracker lines;
  std::vector<std::string> containers;
  std::optional<std::string> unit;
  find_indent_unit(tree.document, lines, containers, unit);
  if (unit) layout.indent_unit = *unit;
  return layout;
}

std::expected<void, std::string> replace_property_value(SyntaxTree& tree, Node& property,
                                                        const CstValue& value) {
  if (property.kind != NodeKind::PROPERTY)
    return std::unexpected(std::string("the node is not a property"));
  auto location = locate(tree, property);
  if (!location) return std::unexpected(std::string("the property is not part of this tree"));
  if (auto checked = check_value(value, location->depth); !checked) return checked;

  Layout layout = detect_layout(tree);
  const Node& object = *location->parent;
  const ItemLayout item_layout = has_line_break_child(object, 0, object.children.size())
                                     ? ItemLayout::ONE_PER_LINE
                                     : ItemLayout::ONE_LINE;
  auto buffer = std::make_shared<const std::string>(
      write_value(value, layout, item_layout, location->line_indent));
  auto parsed = parse_tree(*buffer);
  if (!parsed) return std::unexpected(unwritable(parsed.error()));
  Node* new_value = root_value(*parsed);
  if (!new_value) return std::unexpected(std::string("the new value is empty"));

  property_value(property) = std::move(*new_value);
  tree.buffers.push_back(std::move(parsed->buffers.front()));
  return {};
}

std::expected<void, std::string> append_property(SyntaxTree& tree, Node& object,
                                                 std::string_view name, const CstValue& value) {
  if (object.kind != NodeKind::OBJECT)
    return std::unexpected(std::string("the node is not an object"));
  auto location = locate(tree, object);
  if (!location) return std::unexpected(std::string("the object is not part of this tree"));
  if (auto checked = check_value(value, location->depth + 1); !checked) return checked;

  Layout layout = detect_layout(tree);
  const std::string& base = location->line_indent;  // of the line holding the opening brace
  std::vector<Node>& children = object.children;
  const std::size_t close = children.size() - 1;

  std::optional<std::size_t> last;
  for (std::size_t i = 0; i < close; ++i) {
    if (children[i].kind == NodeKind::PROPERTY) last = i;
  }

  // Where the new text goes (an index into children), the text, and whether a comma must first
  // be put right after the last property's value.
  std::size_t insert_at = close;
  std::string chunk;
  bool add_comma = false;

  if (!last) {
    if (has_line_break_child(object, 0, close)) {
      // The opening and closing braces are on different lines: a line of its own before the
      // closing brace's line, after any comments.
      std::size_t line_break = close;
      while (children[line_break].kind != NodeKind::LINE_BREAK) --line_break;
      insert_at = line_break + 1;
      std::string indent = base + layout.indent_unit;
      chunk = indent + write_member(name, value, layout, ItemLayout::ONE_PER_LINE, indent) +
              layout.line_break;
    } else {
      std::string indent = base + layout.indent_unit;
      chunk = layout.line_break + indent +
              write_member(name, value, layout, ItemLayout::ONE_PER_LINE, indent) +
              layout.line_break + base;
    }
  } else {
    std::size_t after = *last + 1;
    while (after < close && is_trivia(children[after].kind)) ++after;
    bool trailing_comma = after < close && children[after].kind == NodeKind::COMMA;
    add_comma = !trailing_comma;
    if (has_line_break_child(object, *last + 1, close)) {
      std::size_t line_break = close;
      while (children[line_break].kind != NodeKind::LINE_BREAK) --line_break;
      insert_at = line_break + 1;
      if (trailing_comma && after > line_break) {
        // The trailing comma stands on the closing brace's line, after the new line: the old last
        // property needs its own comma, and the old one then trails the new property.
        trailing_comma = false;
        add_comma = true;
      }
      auto last_location = locate(tree, children[*last]);
      // A last property that shares its line with the opening brace or a comment gives no
      // indentation to copy.
      std::string indent = last_location && last_location->starts_line ? last_location->line_indent
                                                                       : base + layout.indent_unit;
      chunk = indent + write_member(name, value, layout, ItemLayout::ONE_PER_LINE, indent);
      if (trailing_comma) chunk += ',';
      chunk += layout.line_break;
    } else {
      // All on one line: follow the last property there.
      insert_at = trailing_comma ? after + 1 : *last + 1;
      chunk = " " + write_member(name, value, layout, ItemLayout::ONE_LINE, base);
      if (trailing_comma) chunk += ',';
    }
  }

  // Parsed inside braces, the chunk gives the leaves and the property to splice in.
  auto buffer = std::make_shared<const std::string>("{" + chunk + "}");
  auto parsed = parse_tree(*buffer);
  if (!parsed) return std::unexpected(unwritable(parsed.error()));
  std::vector<Node>& pieces = root_value(*parsed)->children;

  if (add_comma) {
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(*last + 1),
                    Node{NodeKind::COMMA, ",", {}});
    ++insert_at;
  }
  children.insert(children.begin() + static_cast<std::ptrdiff_t>(insert_at),
                  std::make_move_iterator(pieces.begin() + 1),
                  std::make_move_iterator(pieces.end() - 1));
  tree.buffers.push_back(std::move(parsed->buffers.front()));
  return {};
}

}  // namespace connector::jsonc
