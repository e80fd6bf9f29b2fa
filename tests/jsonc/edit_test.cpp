// Format-keeping edits: replacing a property's value and appending a property, on small inline
// files of every layout and on real VS Code settings files.
#include "jsonc/edit.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "json/reader.h"
#include "json/writer.h"
#include "jsonc/parser.h"
#include "support/test_support.h"

namespace connector::jsonc {
namespace {

// The editor's form of a JSON text.
CstValue cst(std::string_view json_text) {
  // Parses with the strict reader. A bad test literal is recorded as a failure and becomes a null
  // CstValue, so the caller carries on.
  auto value = json::parse(json_text);
  EXPECT_TRUE(value) << json_text;
  return value ? json_value_to_cst_value(*value) : CstValue{nullptr};
}

// A parse failure is recorded through EXPECT and an empty SyntaxTree is returned, so later
// assertions in the caller report the damage.
SyntaxTree tree_of(std::string_view text) {
  auto tree = parse_tree(text);
  EXPECT_TRUE(tree) << tree.error().message();
  return tree ? std::move(*tree) : SyntaxTree{};
}

// Sets `name` the way the settings edit does: the value of the first such property is replaced,
// or the property is appended to the root object.
void set_root_property(SyntaxTree& tree, std::string_view name, const CstValue& value) {
  // An ASSERT inside a void helper returns only from this helper, not from the calling test, which
  // goes on after a failure.
  Node* root = root_object(tree);
  ASSERT_NE(root, nullptr);
  if (Node* property = find_property(*root, name)) {
    auto done = replace_property_value(tree, *property, value);
    ASSERT_TRUE(done) << done.error();
  } else {
    auto done = append_property(tree, *root, name, value);
    ASSERT_TRUE(done) << done.error();
  }
}

// True when `original` can be had from `edited` by deleting bytes: nothing was lost or moved.
bool only_insertions(std::string_view original, std::string_view edited) {
  // This is a greedy subsequence walk: each byte of edited advances through original when it
  // matches the next expected byte. For "{}" edited to "{\n \"c\": 1\n}", '{' matches first, the
  // final '}' matches second, i reaches 2 and the result is true. A dropped or reordered byte
  // leaves i short.
  std::size_t i = 0;
  for (char c : edited) {
    if (i < original.size() && original[i] == c) ++i;
  }
  return i == original.size();
}

// One edit and the whole text it must produce; value is JSON text that cst() turns into a
// CstValue.
struct EditCase {
  const char* name;
  std::string_view input;
  const char* property;
  std::string_view value;  // JSON text
  std::string_view expected;
};

const EditCase REPLACE_CASES[] = {
    {"keeps_comments_and_trailing_comma_around_the_value",
     "{\n  // Theme\n  \"workbench.colorTheme\": \"Dark\", // mine\n"
     "  \"env\": [ /* old */ {\"name\": \"A\", \"value\": \"1\"} ], // list\n  "
     "\"editor.fontSize\": 14,\n}\n",
     "env", R"([{"name": "B", "value": "2"}, {"name": "C", "value": "3"}])",
     "{\n  // Theme\n  \"workbench.colorTheme\": \"Dark\", // mine\n"
     "  \"env\": [\n    {\n      \"name\": \"B\",\n      \"value\": \"2\"\n    },\n    {\n      "
     "\"name\": \"C\",\n"
     "      \"value\": \"3\"\n    }\n  ], // list\n  \"editor.fontSize\": 14,\n}\n"},
    {"tabs_and_crlf", "{\r\n\t\"a\": false,\r\n\t\"b\": {\r\n\t\t\"c\": 1\r\n\t}\r\n}", "a",
     R"({"x": [1, []], "y": {}})",
     "{\r\n\t\"a\": {\r\n\t\t\"x\": [\r\n\t\t\t1,\r\n\t\t\t[]\r\n\t\t],\r\n\t\t\"y\": "
     "{}\r\n\t},\r\n\t\"b\": {\r\n\t\t\"c\": 1\r\n\t}\r\n}"},
    {"scalar_in_place",
     "{\n    \"claudeCode.disableLoginPrompt\": false /* was */,\n    \"z\": 0\n}\n",
     "claudeCode.disableLoginPrompt", "true",
     "{\n    \"claudeCode.disableLoginPrompt\": true /* was */,\n    \"z\": 0\n}\n"},
    {"drops_comments_inside_the_old_value",
     "{\n  \"a\": [ // x\n    1, /* y */\n  ],\n  \"b\": 2\n}", "a", "[]",
     "{\n  \"a\": [],\n  \"b\": 2\n}"},
    {"object_on_one_line_gets_a_value_on_one_line", R"({"a": [1], "b": 2})", "a",
     R"([{"x": 1, "y": [true, null]}])", R"({"a": [{"x": 1, "y": [true, null]}], "b": 2})"},
    {"spacing_around_the_colon_follows_the_file", "{\n  \"a\" : 1\n}", "a", R"({"k": "v"})",
     "{\n  \"a\" : {\n    \"k\" : \"v\"\n  }\n}"},
    {"strings_are_escaped", "{\n  \"a\": 1\n}", "a", R"(["q\"uote \\ \n \u0001 \u00e9"])",
     "{\n  \"a\": [\n    \"q\\\"uote \\\\ \\n \\u0001 \xC3\xA9\"\n  ]\n}"},
};

// Each case replaces the value, renders, and compares the whole text. The rendered text is then
// reparsed and its value compared with the edited tree's value, so the tree and its rendering
// cannot disagree.
TEST(JsoncReplaceValue, WholeOutputs) {
  for (const auto& c : REPLACE_CASES) {
    SCOPED_TRACE(c.name);
    SyntaxTree tree = tree_of(c.input);
    Node* property = find_property(*root_object(tree), c.property);
    ASSERT_NE(property, nullptr);
    auto done = replace_property_value(tree, *property, cst(c.value));
    ASSERT_TRUE(done) << done.error();
    std::string edited = render(tree);
    EXPECT_EQ(edited, c.expected);
    // The edited tree is the tree of its own text.
    auto reparsed = parse_tree(edited);
    ASSERT_TRUE(reparsed) << reparsed.error().message();
    EXPECT_EQ(json::to_compact(to_value(*root_value(tree))),
              json::to_compact(to_value(*root_value(*reparsed))));
  }
}

// A comma is added after the last property, before any same-line comment. The new property goes on
// its own line at the members' indent, after comments that follow the last member. An empty
// object, or one whose member shares the opening line, uses the default four-space unit. A
// one-line object gets the property inline with the file's colon spacing: "a":1 gives "c":[1,
// {"d":2}]. An existing trailing comma is kept after the new property, and a comma alone on its
// line serves as the separator.
const EditCase APPEND_CASES[] = {
    {"after_a_same_line_comment", "{\n    \"a\": 1 // one\n}\n", "c", "true",
     "{\n    \"a\": 1, // one\n    \"c\": true\n}\n"},
    {"comments_after_the_last_property_stay_in_place",
     "{\n  \"a\": 1\n  // \"b\": 2,\n  /* end */\n}", "c", "[1]",
     "{\n  \"a\": 1,\n  // \"b\": 2,\n  /* end */\n  \"c\": [\n    1\n  ]\n}"},
    {"trailing_comma_kept_as_the_file_has_it", "{\n  \"a\": 1,\n  // \"b\": 2,\n}\n", "c", "null",
     "{\n  \"a\": 1,\n  // \"b\": 2,\n  \"c\": null,\n}\n"},
    {"crlf_and_no_final_line_break", "{\r\n  \"a\": {}\r\n}", "c",
     R"([{"name": "N", "value": "V"}])",
     "{\r\n  \"a\": {},\r\n  \"c\": [\r\n    {\r\n      \"name\": \"N\",\r\n      \"value\": "
     "\"V\"\r\n    }\r\n  ]\r\n}"},
    {"tabs", "{\n\t\"a\": [\n\t\t1\n\t]\n}\n", "c", R"({"d": 1})",
     "{\n\t\"a\": [\n\t\t1\n\t],\n\t\"c\": {\n\t\t\"d\": 1\n\t}\n}\n"},
    {"empty_object_opens_up", "{}", "c", R"({"d": 1})",
     "{\n    \"c\": {\n        \"d\": 1\n    }\n}"},
    {"empty_object_with_a_comment_inside", "{ /* c */ }", "c", "1", "{ /* c */ \n    \"c\": 1\n}"},
    {"empty_object_over_lines_keeps_its_comment",
     "{\n  // Place your settings in this file to overwrite the default settings\n}\n", "c", "true",
     "{\n  // Place your settings in this file to overwrite the default settings\n  \"c\": "
     "true\n}\n"},
    {"last_property_on_the_opening_line", "{ \"a\": 1\n}", "c", "2",
     "{ \"a\": 1,\n    \"c\": 2\n}"},
    {"object_on_one_line", R"({"a":1})", "c", R"([1, {"d": 2}])", R"({"a":1, "c":[1, {"d":2}]})"},
    {"object_on_one_line_with_trailing_comma", R"({"a": 1, })", "c", "2", R"({"a": 1, "c": 2, })"},
    {"closing_brace_on_the_last_property_line", "{\n  \"a\": 1,\n  \"b\": 2 }", "c", "3",
     "{\n  \"a\": 1,\n  \"b\": 2, \"c\": 3 }"},
    {"name_is_escaped", "{\n  \"a\": 1\n}", "q\"uote\\", "0",
     "{\n  \"a\": 1,\n  \"q\\\"uote\\\\\": 0\n}"},
    {"nested_indentation_comes_from_the_root", "{\n   \"a\": 1\n}", "c", "[[]]",
     "{\n   \"a\": 1,\n   \"c\": [\n      []\n   ]\n}"},
    // A trailing comma on the closing brace's line ends up after the new property.
    {"trailing_comma_on_the_closing_line", "{\n  \"a\": 1\n  , }\n", "c", "2",
     "{\n  \"a\": 1,\n  \"c\": 2\n  , }\n"},
    {"trailing_comma_on_the_closing_line_after_the_opening_one", "{\"a\": 1\n,}", "c", "[2]",
     "{\"a\": 1,\n    \"c\": [\n        2\n    ]\n,}"},
    {"trailing_comma_on_the_closing_line_after_a_line_comment", "{\"a\": 1 // c\n,}", "c", "2",
     "{\"a\": 1, // c\n    \"c\": 2\n,}"},
    {"trailing_comma_on_the_closing_line_after_a_block_comment", "{\"a\": 1 /* c */\n,}", "c", "2",
     "{\"a\": 1, /* c */\n    \"c\": 2\n,}"},
    {"trailing_comma_on_the_closing_line_crlf", "{\"a\": 1\r\n,}", "c", "2",
     "{\"a\": 1,\r\n    \"c\": 2\r\n,}"},
    {"trailing_comma_alone_on_its_line", "{\n  \"a\": 1\n  ,\n}", "c", "2",
     "{\n  \"a\": 1\n  ,\n  \"c\": 2,\n}"},
};

// Besides the whole output and the reparse, only_insertions confirms that appending only ever
// inserts: no byte of the input is removed or moved.
TEST(JsoncAppendProperty, WholeOutputs) {
  for (const auto& c : APPEND_CASES) {
    SCOPED_TRACE(c.name);
    SyntaxTree tree = tree_of(c.input);
    auto done = append_property(tree, *root_object(tree), c.property, cst(c.value));
    ASSERT_TRUE(done) << done.error();
    std::string edited = render(tree);
    EXPECT_EQ(edited, c.expected);
    EXPECT_TRUE(only_insertions(c.input, edited));
    auto reparsed = parse_tree(edited);
    ASSERT_TRUE(reparsed) << reparsed.error().message();
    EXPECT_EQ(json::to_compact(to_value(*root_value(tree))),
              json::to_compact(to_value(*root_value(*reparsed))));
  }
}

// Replacing "a" with a one-element list opens it over tab-indented lines, with "// one" still
// after the comma. Appending "c" adds the missing comma after "b".
TEST(JsoncEdit, HeaderExample) {
  auto tree = parse_tree("{\n\t\"a\": 1, // one\n\t\"b\": 2\n}");
  ASSERT_TRUE(tree);
  Node* root = root_object(*tree);
  ASSERT_TRUE(replace_property_value(*tree, *find_property(*root, "a"),
                                     CstValue{CstArray{{CstValue{true}}}}));
  ASSERT_TRUE(append_property(*tree, *root, "c", CstValue{nullptr}));
  EXPECT_EQ(render(*tree), "{\n\t\"a\": [\n\t\ttrue\n\t], // one\n\t\"b\": 2,\n\t\"c\": null\n}");
}

// From "{}" the first append opens the object at the default indent and the second follows it.
// Replacing the first property afterwards finds it in the tree the appends built, and the second
// property keeps its place.
TEST(JsoncEdit, AppendsTwiceAndReplacesAfterAppending) {
  SyntaxTree tree = tree_of("{}");
  set_root_property(tree, "claudeCode.environmentVariables",
                    cst(R"([{"name": "A", "value": "1"}])"));
  set_root_property(tree, "claudeCode.disableLoginPrompt", cst("true"));
  EXPECT_EQ(
      render(tree),
      "{\n    \"claudeCode.environmentVariables\": [\n        {\n            \"name\": \"A\",\n"
      "            \"value\": \"1\"\n        }\n    ],\n    \"claudeCode.disableLoginPrompt\": "
      "true\n}");
  set_root_property(tree, "claudeCode.environmentVariables", cst("[]"));
  EXPECT_EQ(render(tree),
            "{\n    \"claudeCode.environmentVariables\": [],\n    "
            "\"claudeCode.disableLoginPrompt\": true\n}");
}

// Each refusal must leave the render identical to the input. A CstNumber whose text is not a JSON
// number is refused even nested inside an array, so "1, 2" cannot add an element to the output. A
// string that is not valid UTF-8 is refused too.
TEST(JsoncEdit, RefusalsLeaveTheTreeUntouched) {
  const std::string text = "{\n  \"a\": 1\n}";
  SyntaxTree tree = tree_of(text);
  Node* root = root_object(tree);
  Node* a = find_property(*root, "a");

  CstValue sneaky{CstArray{{CstValue{CstNumber{"1, 2"}}}}};
  auto replaced = replace_property_value(tree, *a, sneaky);
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error(), "not a JSON number: 1, 2");
  auto appended = append_property(tree, *root, "b", CstValue{CstNumber{"0x10"}});
  ASSERT_FALSE(appended);
  EXPECT_EQ(appended.error(), "not a JSON number: 0x10");
  auto bad_utf8 = append_property(tree, *root, "b", CstValue{std::string("\xFF")});
  ASSERT_FALSE(bad_utf8);
  EXPECT_EQ(render(tree), text);

  // Nodes must belong to the tree being edited, so a property or object taken from `other` is
  // refused. Appending to the number 1 is refused too, because it is not an object. Neither tree
  // changes.
  SyntaxTree other = tree_of(text);
  EXPECT_FALSE(replace_property_value(tree, *find_property(*root_object(other), "a"), cst("2")));
  EXPECT_FALSE(append_property(tree, *root_object(other), "b", cst("2")));
  EXPECT_FALSE(append_property(tree, property_value(*a), "b", cst("2")));
  EXPECT_EQ(render(tree), text);
  EXPECT_EQ(render(other), text);
}

// A value nested as deep as the reader allows is written; one level more would make a text that
// cannot be read back, and is refused.
TEST(JsoncEdit, RefusesValuesTooDeepToReadBack) {
  // nested(n) wraps null in n arrays. Its depth adds to the two objects it sits in. MAX_DEPTH - 2
  // arrays fit and the result reparses, while one more is refused by both append and replace.
  auto nested = [](int levels) {
    CstValue value{nullptr};
    for (int i = 0; i < levels; ++i) value = CstValue{CstArray{{std::move(value)}}};
    return value;
  };
  SyntaxTree tree = tree_of("{\n  \"a\": {\n    \"b\": 1\n  }\n}");
  Node* inner = &property_value(*find_property(*root_object(tree), "a"));
  auto refused = append_property(tree, *inner, "c", nested(MAX_DEPTH - 1));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the value nests deeper than 127 levels");
  refused = replace_property_value(tree, *find_property(*inner, "b"), nested(MAX_DEPTH - 1));
  ASSERT_FALSE(refused);

  ASSERT_TRUE(replace_property_value(tree, *find_property(*inner, "b"), nested(MAX_DEPTH - 2)));
  ASSERT_TRUE(append_property(tree, *inner, "c", nested(MAX_DEPTH - 2)));
  auto back = parse_tree(render(tree));
  EXPECT_TRUE(back) << back.error().message();
}

// A json::Value converted to the editor's form and appended must read back with member order ("b",
// "a", "0") and number forms intact. These include negative and largest-unsigned integers and
// doubles such as 1e300 and -0.0, which stay distinct from integers.
TEST(JsoncEdit, JsonValuesKeepOrderAndNumberForms) {
  const std::string_view text =
      R"({"b": [1, -2, 2.5, 1e300, 18446744073709551615, "x", null, true], "a": {}, "0": -0.0})";
  auto value = json::parse(text);
  ASSERT_TRUE(value);
  SyntaxTree tree = tree_of("{\n}");
  ASSERT_TRUE(append_property(tree, *root_object(tree), "v", json_value_to_cst_value(*value)));
  auto back = parse_value(render(tree));
  ASSERT_TRUE(back && back->has_value());
  const json::Value* v = (*back)->get("v");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(json::to_compact(*v), json::to_compact(*value));
  EXPECT_TRUE(*v == *value);
}

// With nothing to go on, the defaults are "\n", four spaces, nothing before the colon and one
// space after. A comment line supplies the indent unit. An element indented six spaces gives a
// six-space unit though it is one level deep. In the last case "a" has a line break before its
// colon, so " " and "  " come from "b". The tab case shows no space after the colon when the file
// writes none.
TEST(JsoncLayout, DetectedFromTheText) {
  struct LayoutCase {
    const char* name;
    std::string_view text;
    std::string_view line_break, unit, before_colon, after_colon;
  };
  const LayoutCase cases[] = {
      {"defaults", "{}", "\n", "    ", "", " "},
      {"crlf_two_spaces", "{\r\n  \"a\": 1\r\n}", "\r\n", "  ", "", " "},
      {"tab", "{\n\t\"a\":1\n}", "\n", "\t", "", ""},
      {"comment_gives_the_unit", "{\n   // c\n}", "\n", "   ", "", " "},
      {"nested_deeper_than_its_line", "{\"a\": [\n      1\n]}", "\n", "      ", "", " "},
      {"colon_from_the_first_plain_property", "{\"a\"\n: 1, \"b\" :  2}", "\n", "    ", " ", "  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Layout layout = detect_layout(tree_of(c.text));
    EXPECT_EQ(layout.line_break, c.line_break);
    EXPECT_EQ(layout.indent_unit, c.unit);
    EXPECT_EQ(layout.before_colon, c.before_colon);
    EXPECT_EQ(layout.after_colon, c.after_colon);
  }
}

// The two settings the import writes, set on real users' files: every other byte stays, and the
// result reads back as the old settings with the two members set.
TEST(JsoncEdit, RealSettingsKeepEveryOtherByte) {
  // The real files come from shared testdata, and their absence skips the test rather than failing
  // it.
  auto data = test::testdata_dir();
  auto folder = data ? *data / "real-configs" / "vscode-settings" : std::filesystem::path();
  if (!data || !std::filesystem::is_directory(folder)) {
    GTEST_SKIP() << "real-configs/vscode-settings not found in the shared testdata";
  }
  const std::string env_json =
      R"([{"name": "ANTHROPIC_AUTH_TOKEN", "value": "sk-new"},)"
      R"( {"name": "ANTHROPIC_BASE_URL", "value": "https://relay.example.com"}])";
  auto env = json::parse(env_json);
  ASSERT_TRUE(env);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".json") continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    std::string text = test::read_file(entry.path());
    auto before = parse_value(text);
    ASSERT_TRUE(before && before->has_value());
    SyntaxTree tree = tree_of(text);
    bool had_env = find_property(*root_object(tree), "claudeCode.environmentVariables") != nullptr;
    set_root_property(tree, "claudeCode.environmentVariables", json_value_to_cst_value(*env));
    set_root_property(tree, "claudeCode.disableLoginPrompt", cst("true"));
    std::string edited = render(tree);

    // Object::set replaces in place or appends at the end, as set_root_property does in the tree,
    // so the compact texts are compared in member order too.
    json::Object expected = (*before)->as_object();
    expected.set("claudeCode.environmentVariables", *env);
    expected.set("claudeCode.disableLoginPrompt", true);
    auto after = parse_value(edited);
    ASSERT_TRUE(after && after->has_value()) << after.error().message();
    EXPECT_EQ(json::to_compact(**after), json::to_compact(json::Value(expected)));
    // Only when the list was new is the edit pure insertion; replacing an existing value removes
    // its old text, so only_insertions cannot hold.
    if (!had_env) {
      EXPECT_TRUE(only_insertions(text, edited));
    }
  }
  // At least five files must have been seen, so an emptied folder cannot pass silently.
  EXPECT_GE(files, 5);
}

// Only the file's tail is pinned. The expected output is the text with old_part cut off the end
// and new_part put on.
struct RealCase {
  const char* file;
  std::string_view old_part;  // the end of the file before the edit
  std::string_view new_part;  // and after it
};

// The first tail replaces an existing one-line list with an opened one and then appends the second
// setting. The others append both settings, following each file's layout: CRLF with a four-space
// indent, a trailing comma kept after the last new member, and a two-space indent.
const RealCase REAL_CASES[] = {
    {"anthropic-claude-code-docs-llm-gateway-vscode-settings.json",
     "{\n  \"claudeCode.environmentVariables\": [\n"
     "    { \"name\": \"ANTHROPIC_BASE_URL\", \"value\": \"https://llm-gateway.example.com\" },\n"
     "    { \"name\": \"ANTHROPIC_AUTH_TOKEN\", \"value\": \"sk-test-0000\" }\n  ]\n}\n",
     "{\n  \"claudeCode.environmentVariables\": [\n    {\n      \"name\": \"ANTHROPIC_BASE_URL\",\n"
     "      \"value\": \"https://relay.example.com\"\n    }\n  ],\n  "
     "\"claudeCode.disableLoginPrompt\": true\n}\n"},
    {"dotfiles-L1ttleFlyyy-windows-crlf-settings.json",
     "    \"terminal.integrated.defaultProfile.windows\": \"PowerShell\"\r\n}",
     "    \"terminal.integrated.defaultProfile.windows\": \"PowerShell\",\r\n"
     "    \"claudeCode.environmentVariables\": [\r\n        {\r\n            \"name\": "
     "\"ANTHROPIC_BASE_URL\",\r\n"
     "            \"value\": \"https://relay.example.com\"\r\n        }\r\n    ],\r\n"
     "    \"claudeCode.disableLoginPrompt\": true\r\n}"},
    {"dotfiles-canh25xp-settings.json", "    \"chat.disableAIFeatures\": true,\n}\n",
     "    \"chat.disableAIFeatures\": true,\n    \"claudeCode.environmentVariables\": [\n        "
     "{\n"
     "            \"name\": \"ANTHROPIC_BASE_URL\",\n            \"value\": "
     "\"https://relay.example.com\"\n"
     "        }\n    ],\n    \"claudeCode.disableLoginPrompt\": true,\n}\n"},
    {"dotfiles-Klaudioz-settings.json", "  \"editor.accessibilitySupport\": \"on\"\n}\n",
     "  \"editor.accessibilitySupport\": \"on\",\n  \"claudeCode.environmentVariables\": [\n    {\n"
     "      \"name\": \"ANTHROPIC_BASE_URL\",\n      \"value\": \"https://relay.example.com\"\n    "
     "}\n  ],\n"
     "  \"claudeCode.disableLoginPrompt\": true\n}\n"},
    {"dotfiles-qw457812-settings.json", "  \"vim.commandLineModeKeyBindings\": []\n}\n",
     "  \"vim.commandLineModeKeyBindings\": [],\n  \"claudeCode.environmentVariables\": [\n    {\n"
     "      \"name\": \"ANTHROPIC_BASE_URL\",\n      \"value\": \"https://relay.example.com\"\n    "
     "}\n  ],\n"
     "  \"claudeCode.disableLoginPrompt\": true\n}\n"},
};

TEST(JsoncEdit, RealSettingsWholeOutputs) {
  auto data = test::testdata_dir();
  auto folder = data ? *data / "real-configs" / "vscode-settings" : std::filesystem::path();
  if (!data || !std::filesystem::is_directory(folder)) {
    GTEST_SKIP() << "real-configs/vscode-settings not found in the shared testdata";
  }
  const CstValue env =
      cst(R"([{"name": "ANTHROPIC_BASE_URL", "value": "https://relay.example.com"}])");
  for (const auto& c : REAL_CASES) {
    SCOPED_TRACE(c.file);
    std::string text = test::read_file(folder / c.file);
    // The tail is checked first, so a changed testdata file fails here with a clear cause rather
    // than as a long whole-text diff.
    ASSERT_TRUE(text.ends_with(c.old_part));
    SyntaxTree tree = tree_of(text);
    set_root_property(tree, "claudeCode.environmentVariables", env);
    set_root_property(tree, "claudeCode.disableLoginPrompt", cst("true"));
    // Everything before the pinned tail must come through byte for byte.
    std::string expected =
        text.substr(0, text.size() - c.old_part.size()) + std::string(c.new_part);
    EXPECT_EQ(render(tree), expected);
  }
}

}  // namespace
}  // namespace connector::jsonc
