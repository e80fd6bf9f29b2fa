// The syntax tree: byte-for-byte rendering, property listing and lookup, values.
#include "jsonc/syntax_tree.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "json/writer.h"
#include "jsonc/parser.h"
#include "support/test_support.h"

namespace connector::jsonc {
namespace {

// Collects the .json files of the shared real-configs/vscode-settings folder, sorted by path
// because directory_iterator yields no fixed order. A missing testdata folder or subfolder gives
// an empty list, which the test below turns into a skip rather than a failure.
std::vector<std::filesystem::path> real_vscode_settings() {
  std::vector<std::filesystem::path> files;
  auto data = test::testdata_dir();
  if (!data) return files;
  auto folder = *data / "real-configs" / "vscode-settings";
  if (!std::filesystem::is_directory(folder)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Each real settings file must parse, render back to exactly its own bytes, and give through
// to_value the same JSON as parse_value. Both are compared in compact form, so spacing and
// comments drop out.
TEST(JsoncTree, RealSettingsRenderBackByteForByte) {
  auto files = real_vscode_settings();
  if (files.empty())
    GTEST_SKIP() << "real-configs/vscode-settings not found in the shared testdata";
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::string text = test::read_file(path);
    auto tree = parse_tree(text);
    ASSERT_TRUE(tree) << tree.error().message();
    EXPECT_EQ(render(*tree), text);
    ASSERT_NE(root_object(*tree), nullptr);
    auto value = parse_value(text);
    // parse_value can succeed with no value, as for a document of only comments, so both the parse
    // and the presence of a value are asserted before dereferencing.
    ASSERT_TRUE(value && value->has_value());
    EXPECT_EQ(json::to_compact(to_value(*root_object(*tree))), json::to_compact(**value));
  }
}

TEST(JsoncTree, CommentsAndWhiteSpaceAreLeaves) {
  // Comments, spaces and line breaks become leaf nodes, at document level around the object and
  // inside it. The CRLF after the line comment is one LINE_BREAK leaf, not two.
  auto tree = parse_tree("// top\n{ /* a */ \"k\" : 1, // end\r\n}\n");
  ASSERT_TRUE(tree);
  std::vector<NodeKind> kinds;
  for (const Node& child : tree->document.children) kinds.push_back(child.kind);
  EXPECT_EQ(kinds, (std::vector<NodeKind>{NodeKind::LINE_COMMENT, NodeKind::LINE_BREAK,
                                          NodeKind::OBJECT, NodeKind::LINE_BREAK}));
  // The object is the third document child, after the top line comment and its line break.
  const Node& object = tree->document.children[2];
  kinds.clear();
  for (const Node& child : object.children) kinds.push_back(child.kind);
  EXPECT_EQ(kinds,
            (std::vector<NodeKind>{
                NodeKind::OPEN_BRACE, NodeKind::WHITESPACE, NodeKind::BLOCK_COMMENT,
                NodeKind::WHITESPACE, NodeKind::PROPERTY, NodeKind::COMMA, NodeKind::WHITESPACE,
                NodeKind::LINE_COMMENT, NodeKind::LINE_BREAK, NodeKind::CLOSE_BRACE}));
  EXPECT_EQ(object.children[8].text, "\r\n");
  // A PROPERTY node covers the name, the spaces, the colon and the value, but not the comma that
  // follows.
  EXPECT_EQ(render(object.children[4]), "\"k\" : 1");
}

TEST(JsoncTree, ListsPropertiesWithDecodedNamesInDocumentOrder) {
  auto tree = parse_tree(R"({"a\u0062": 1, /* c */ "c": {"x": 2}, "ab": 3, "\u8272": 4})");
  ASSERT_TRUE(tree);
  const Node* root = root_object(*tree);
  ASSERT_NE(root, nullptr);
  auto properties = list_properties(*root);
  ASSERT_EQ(properties.size(), 4u);
  EXPECT_EQ(properties[0].name, "ab");
  EXPECT_EQ(properties[1].name, "c");
  EXPECT_EQ(properties[2].name, "ab");
  EXPECT_EQ(properties[3].name, "\xE8\x89\xB2");
  // property_value gives the value node, whose rendering is the nested object's exact text.
  EXPECT_EQ(render(property_value(*properties[1].property)), R"({"x": 2})");

  // Lookup compares decoded names and finds the first of two.
  EXPECT_EQ(find_property(*root, "ab"), properties[0].property);
  EXPECT_EQ(find_property(*root, "\xE8\x89\xB2"), properties[3].property);
  EXPECT_EQ(find_property(*root, "x"), nullptr);  // only the object's own properties
  // The escaped spelling never matches, because lookup sees only decoded names.
  EXPECT_EQ(find_property(*root, "a\\u0062"), nullptr);
}

// Only a document whose value is an object has a root object. A document of only a comment has
// neither a root value nor a root object.
TEST(JsoncTree, RootObjectOnlyForAnObject) {
  auto array = parse_tree("[1]");
  ASSERT_TRUE(array);
  EXPECT_NE(root_value(*array), nullptr);
  EXPECT_EQ(root_object(*array), nullptr);
  auto comment = parse_tree("// only\n");
  ASSERT_TRUE(comment);
  EXPECT_EQ(root_value(*comment), nullptr);
  EXPECT_EQ(root_object(*comment), nullptr);
}

TEST(JsoncTree, ValueOfANode) {
  // The key "a" appears twice and the object ends in a trailing comma. to_value keeps the later
  // "a", giving {"a":0}, while find_property returns the first, whose value is the array.
  auto tree = parse_tree("{\"a\": [1, -2, 2.5, \"s\", null, true, false, {}], \"a\": 0,}");
  ASSERT_TRUE(tree);
  EXPECT_EQ(json::to_compact(to_value(*root_value(*tree))), R"({"a":0})");
  const Node* first = find_property(*root_object(*tree), "a");
  EXPECT_EQ(json::to_compact(to_value(property_value(*first))),
            R"([1,-2,2.5,"s",null,true,false,{}])");
}

TEST(JsoncTree, CopiesAreIndependent) {
  auto tree = parse_tree(R"({"a": 1})");
  ASSERT_TRUE(tree);
  SyntaxTree copy = *tree;
  tree = parse_tree("[]");  // the original's buffer is released; the copy keeps its own
  EXPECT_EQ(render(copy), R"({"a": 1})");
}

}  // namespace
}  // namespace connector::jsonc
