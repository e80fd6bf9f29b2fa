// Edits of a JSON-with-comments syntax tree that leave every byte outside the edit as it was:
// replacing a property's value and appending a property to an object. New text follows the
// file's own layout (line ends, indentation unit, spacing around the colon).
//
//   auto tree = parse_tree("{\n\t\"a\": 1, // one\n\t\"b\": 2\n}");
//   Node* root = root_object(*tree);
//   const CstValue list{CstArray{{CstValue{true}}}};
//   (void)replace_property_value(*tree, *find_property(*root, "a"), list);
//   (void)append_property(*tree, *root, "c", CstValue{nullptr});
//   render(*tree) == "{\n\t\"a\": [\n\t\ttrue\n\t], // one\n\t\"b\": 2,\n\t\"c\": null\n}"
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "json/value.h"
#include "jsonc/syntax_tree.h"

namespace connector::jsonc {

// A number given as its JSON text, e.g. "42" or "-1.5e3"; the edits refuse any other text.
struct CstNumber {
  std::string text;
};

struct CstValue;
struct CstArray {
  std::vector<CstValue> elements;
};
struct CstObject {
  std::vector<std::pair<std::string, CstValue>> members;  // in this order
};

// A value the editor writes: null, a boolean, a number, a string, an array or an object.
struct CstValue {
  std::variant<std::nullptr_t, bool, CstNumber, std::string, CstArray, CstObject> data;
};

// The same value in the editor's form, member order and element order kept. Numbers are written as
// json::to_compact writes them.
CstValue json_value_to_cst_value(const json::Value& value);

// How a file writes new lines and nesting, as found in its text.
struct Layout {
  std::string line_break = "\n";     // the text's first line break
  std::string indent_unit = "    ";  // one level of nesting, from the first indented line
  std::string before_colon;          // around the colon of the first property written on one line
  std::string after_colon = " ";
};

// The layout of the tree's text; the defaults above where the text shows none.
Layout detect_layout(const SyntaxTree& tree);

// Replaces the value of `property` (a PROPERTY node of `tree`). The property keeps its place, its
// name and everything around the value. The new value is written one member or element per line,
// indented from the property's line, when the property's object spans several lines, else on one
// line (", " between items).
// Fails, leaving the tree untouched, when `property` is no property of the tree, a number's text
// is not a JSON number, a string is not UTF-8, or the text would nest deeper than MAX_DEPTH.
[[nodiscard]] std::expected<void, std::string> replace_property_value(SyntaxTree& tree,
                                                                      Node& property,
                                                                      const CstValue& value);

// Appends the property after the last property of `object` (an OBJECT node of `tree`), adding the
// comma that separates it from the one before.
// - The object spans lines: the property gets its own line at the indentation of the last property,
//   just before the line of the closing brace, so comments after the last property stay where they
//   are; when the last property had a comma after it, the new one gets one too.
// - The object is on one line: the property follows the last one on that line (", ").
// - An empty object on one line is opened up over three lines, indented by one unit.
// Property pointers into `object` are invalid afterwards. Failures as for replace_property_value.
[[nodiscard]] std::expected<void, std::string> append_property(SyntaxTree& tree, Node& object,
                                                               std::string_view name,
                                                               const CstValue& value);

}  // namespace connector::jsonc
