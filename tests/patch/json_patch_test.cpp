// The format-keeping JSON patcher: whole texts in, a patch, whole texts out.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "json/reader.h"
#include "json/writer.h"
#include "patch/json/json_patch.h"

namespace connector::patch {
namespace {

// Every refusal message compared below embeds this path verbatim, so changing it means changing
// those expected strings too.
const std::filesystem::path FILE_PATH = "/home/u/.claude/settings.json";

// Parses a JSON literal used by a test. A malformed literal records a nonfatal failure that shows
// the text, and yields a default Value so the test keeps running.
json::Value value_of(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : json::Value();
}

// Builds a patch whose only edit is one set of the parsed value at the given path.
JsonPatch set_one(KeyPath path, std::string_view value) {
  JsonPatch patch;
  patch.sets.push_back({std::move(path), value_of(value)});
  return patch;
}

// Applies the patch to the content, where nullopt means the file does not exist. On failure it
// reports the formatted error and returns a sentinel text, so the caller's equality check fails as
// well.
std::string patched(const JsonPatch& patch, std::optional<std::string_view> content) {
  auto result = apply_json_patch(patch, FILE_PATH, content);
  EXPECT_TRUE(result) << (result ? "" : format_patch_error(result.error()));
  return result ? *result : std::string("<failed>");
}

// Mirror of patched for cases that must be refused. The streamed *result is only evaluated when
// the assertion fails, which is exactly when result holds text, so the dereference is valid there.
std::string failure(const JsonPatch& patch, std::optional<std::string_view> content) {
  auto result = apply_json_patch(patch, FILE_PATH, content);
  EXPECT_FALSE(result) << *result;
  return result ? std::string("<succeeded>") : format_patch_error(result.error());
}

// before is nullopt for a file that is absent; after is the full expected output text.
struct StyleCase {
  const char* name;
  std::optional<std::string_view> before;
  std::string_view after;
};

// One patch, adding "model", applied to many layouts. The output must keep the input's indent,
// line ends, byte order mark and final newline, and append the new key last.
TEST(JsonPatchStyleTest, KeepsTheFilesOwnLayout) {
  const JsonPatch patch = set_one({"model"}, R"("opus")");
  // The cases expect the following. Text that is only whitespace, including Unicode spaces, counts
  // as empty. The indent is the leading run of the first indented line whose run is all one
  // character; lines with mixed or carriage-return runs and the opening line are skipped. Any CRLF
  // makes every line end CRLF, but a lone CR does not. Several trailing newlines become one. With
  // no usable indent, two spaces are used, as for "{\"a\": [1, 2]}".
  const StyleCase cases[] = {
      {"absent_file", std::nullopt, "{\n  \"model\": \"opus\"\n}"},
      {"empty_file", "", "{\n  \"model\": \"opus\"\n}"},
      {"blank_file", " \n\t\r\n\n", "{\n  \"model\": \"opus\"\n}"},
      {"unicode_blank_file", "\u3000\u00A0\u2028\n", "{\n  \"model\": \"opus\"\n}"},
      {"bom_and_blank", "\xEF\xBB\xBF  \r\n", "\xEF\xBB\xBF{\n  \"model\": \"opus\"\n}"},
      {"tabs_crlf_final_bom", "\xEF\xBB\xBF{\r\n\t\"a\": {\r\n\t\t\"b\": 1\r\n\t}\r\n}\r\n",
       "\xEF\xBB\xBF{\r\n\t\"a\": {\r\n\t\t\"b\": 1\r\n\t},\r\n\t\"model\": \"opus\"\r\n}\r\n"},
      {"four_spaces", "{\n    \"a\": 1\n}", "{\n    \"a\": 1,\n    \"model\": \"opus\"\n}"},
      {"one_line_takes_two_spaces", "{\"a\": [1, 2]}",
       "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"model\": \"opus\"\n}"},
      {"first_line_skipped", "   {\n\"a\": {\n    \"b\": 1\n}\n}",
       "{\n    \"a\": {\n        \"b\": 1\n    },\n    \"model\": \"opus\"\n}"},
      {"blank_lines_skipped", "{\n   \n\n\t\"a\": 1\n}",
       "{\n\t\"a\": 1,\n\t\"model\": \"opus\"\n}"},
      {"mixed_indent_skipped", "{\n\t  \"a\": 1,\n   \"b\": 2\n}",
       "{\n   \"a\": 1,\n   \"b\": 2,\n   \"model\": \"opus\"\n}"},
      {"carriage_return_in_run_skipped", "{\n \r \"a\": 1,\n  \"b\": 2\n}",
       "{\n  \"a\": 1,\n  \"b\": 2,\n  \"model\": \"opus\"\n}"},
      {"no_indented_line_takes_two_spaces", "{\n\"a\": 1\n}\n",
       "{\n  \"a\": 1,\n  \"model\": \"opus\"\n}\n"},
      {"several_final_newlines_become_one", "{}\n\n\n", "{\n  \"model\": \"opus\"\n}\n"},
      {"mixed_line_ends_become_crlf", "{\n  \"a\": 1,\r\n  \"b\": 2\n}",
       "{\r\n  \"a\": 1,\r\n  \"b\": 2,\r\n  \"model\": \"opus\"\r\n}"},
      {"lone_carriage_return_is_no_crlf", "{\"a\": 1}\r",
       "{\n  \"a\": 1,\n  \"model\": \"opus\"\n}"},
  };
  // SCOPED_TRACE attaches the case name to any failure inside this iteration.
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(patched(patch, c.before), c.after);
  }
}

TEST(JsonPatchStyleTest, DetectsEachField) {
  // The indent is the whole leading run, here two tabs rather than one. The trailing CRLF sets
  // both final_newline and crlf.
  const DocumentStyle style = detect_json_style("{\r\n\t\t\"a\": 1\r\n}\r\n");
  EXPECT_EQ(style.indent, "\t\t");
  EXPECT_TRUE(style.final_newline);
  EXPECT_TRUE(style.crlf);
  EXPECT_FALSE(style.bom);
  // This default is the style the absent, empty and blank files produce in the cases above: two
  // spaces, LF line ends, no final newline and no byte order mark.
  const DocumentStyle plain = default_json_style();
  EXPECT_EQ(plain.indent, "  ");
  EXPECT_FALSE(plain.final_newline || plain.crlf || plain.bom);
}

// before is an existing file's text; after is the expected rewrite.
struct EditCase {
  const char* name;
  std::string_view before;
  JsonPatch patch;
  std::string_view after;
};

// Builds a patch holding only exact-path removals, in the order given.
JsonPatch removals(std::initializer_list<KeyPath> paths) {
  JsonPatch patch;
  patch.removals.assign(paths);
  return patch;
}

// Each case checks how an edit places keys and reprints values. A patch with no edits still
// rewrites the file in the detected style.
TEST(JsonPatchEditTest, KeepsKeyOrderAndValues) {
  JsonPatch set_existing = set_one({"b"}, "[true]");
  JsonPatch set_nested_new = set_one({"env", "NEW", "deep"}, R"("x")");
  JsonPatch set_beats_removal;
  // The same path is both removed and set. The expected output keeps b in its original slot with
  // the new value, so the removal of a set path is skipped.
  set_beats_removal.removals.push_back({"b"});
  set_beats_removal.sets.push_back({{"b"}, value_of("9")});

  JsonPatch clear_env_keep_one;
  // every_key clears all of env's members, but the set of env.B is expected to survive in B's old
  // position with its new value.
  clear_env_keep_one.match_removals.push_back({{"env"}, every_key()});
  clear_env_keep_one.sets.push_back({{"env", "B"}, value_of(R"("new")")});
  // A copy retargeted to env.Z, which the file lacks. All old members go and Z is appended as the
  // only key.
  JsonPatch clear_env_add_one = clear_env_keep_one;
  clear_env_add_one.sets[0].path = {"env", "Z"};
  JsonPatch prefix_removal;
  // An empty container path matches at the root. The key "ANTHROPIC" lacks the trailing
  // underscore, so the expected output keeps it.
  prefix_removal.match_removals.push_back({{}, keys_with_prefix("ANTHROPIC_")});
  JsonPatch names_in_missing_container;
  // Neither nope nor deeper exists, so the removal is expected to change nothing and raise no
  // error.
  names_in_missing_container.match_removals.push_back({{"nope", "deeper"}, keys_named({"a"})});
  // A removal spares only the exact path that is set, not a path under it.
  JsonPatch removal_under_set_path;
  // The expected output is env = {"A": 5}. env is replaced wholesale by the set, so B and C
  // vanish, and A holds the set's 5.
  removal_under_set_path.removals.push_back({"env", "A"});
  removal_under_set_path.sets.push_back({{"env"}, value_of(R"({"A": 5})")});

  JsonPatch if_absent;
  // a is present, even though its value is null, so it stays. n is new and is added. env.X creates
  // env along the way.
  if_absent.set_if_absent.push_back({{"a"}, value_of("7")});
  if_absent.set_if_absent.push_back({{"n"}, value_of("7")});
  if_absent.set_if_absent.push_back({{"env", "X"}, value_of("7")});
  JsonPatch if_equal;
  // Expected results: one = 1 is kept because neither 1.0 nor "1" equals it. two matches 2 and is
  // removed. obj matches although its keys are written in another order. arr is kept because [2,
  // 1] differs in element order. missing.x walks into nothing and does nothing.
  if_equal.remove_if_equal.push_back({{"one"}, {value_of("1.0"), value_of(R"("1")")}});
  if_equal.remove_if_equal.push_back({{"two"}, {value_of("1"), value_of("2")}});
  if_equal.remove_if_equal.push_back({{"obj"}, {value_of(R"({"y": [1, 2], "x": null})")}});
  if_equal.remove_if_equal.push_back({{"arr"}, {value_of("[2, 1]")}});
  if_equal.remove_if_equal.push_back({{"missing", "x"}, {value_of("1")}});
  JsonPatch if_equal_but_set;
  // The value already equals the candidate, but two is also a set path, so it is expected to stay.
  if_equal_but_set.remove_if_equal.push_back({{"two"}, {value_of("2")}});
  if_equal_but_set.sets.push_back({{"two"}, value_of("2")});
  // The comparison sees the value the sets left there, not the one read.
  JsonPatch if_equal_after_set;
  // The set path is m and the compared path is m.x, so the exact-path skip does not apply. x is
  // removed from the object the set wrote, leaving m = {}.
  if_equal_after_set.remove_if_equal.push_back({{"m", "x"}, {value_of("2")}});
  if_equal_after_set.sets.push_back({{"m"}, value_of(R"({"x": 2})")});

  // A three-key fixture in the two-space default style, so an unedited rewrite reproduces it byte
  // for byte.
  const std::string_view abc = "{\n  \"a\": 1,\n  \"b\": 2,\n  \"c\": 3\n}";
  const std::string_view env =
      "{\n  \"env\": {\n    \"A\": \"1\",\n    \"B\": \"2\",\n    \"C\": \"3\"\n  },\n  \"z\": "
      "0\n}";
  const EditCase cases[] = {
      {"remove_middle_key", abc, removals({{"b"}}), "{\n  \"a\": 1,\n  \"c\": 3\n}"},
      {"removal_with_missing_parent_does_nothing", abc, removals({{"x", "y"}, {"d"}}), abc},
      {"set_existing_keeps_position", abc, set_existing,
       "{\n  \"a\": 1,\n  \"b\": [\n    true\n  ],\n  \"c\": 3\n}"},
      {"set_new_key_goes_last", abc, set_one({"0"}, "null"),
       "{\n  \"a\": 1,\n  \"b\": 2,\n  \"c\": 3,\n  \"0\": null\n}"},
      {"set_creates_parents", "{}", set_nested_new,
       "{\n  \"env\": {\n    \"NEW\": {\n      \"deep\": \"x\"\n    }\n  }\n}"},
      // Removed and added again, b would move to the end.
      {"set_beats_removal", abc, set_beats_removal, "{\n  \"a\": 1,\n  \"b\": 9,\n  \"c\": 3\n}"},
      {"match_removal_keeps_set_key_in_place", env, clear_env_keep_one,
       "{\n  \"env\": {\n    \"B\": \"new\"\n  },\n  \"z\": 0\n}"},
      {"match_removal_then_new_key_last", env, clear_env_add_one,
       "{\n  \"env\": {\n    \"Z\": \"new\"\n  },\n  \"z\": 0\n}"},
      {"match_removal_by_prefix_keeps_order",
       "{\"ANTHROPIC_A\": 1, \"x\": 2, \"ANTHROPIC_B\": 3, \"ANTHROPIC\": 4, \"y\": 5}",
       prefix_removal, "{\n  \"x\": 2,\n  \"ANTHROPIC\": 4,\n  \"y\": 5\n}"},
      {"match_removal_in_missing_container_does_nothing", abc, names_in_missing_container, abc},
      {"removal_under_a_set_path_still_applies", env, removal_under_set_path,
       "{\n  \"env\": {\n    \"A\": 5\n  },\n  \"z\": 0\n}"},
      {"set_if_absent_leaves_present_keys_even_null", "{\"a\": null}", if_absent,
       "{\n  \"a\": null,\n  \"n\": 7,\n  \"env\": {\n    \"X\": 7\n  }\n}"},
      {"remove_if_equal_by_json_equality",
       R"({"one": 1, "two": 2, "obj": {"x": null, "y": [1, 2]}, "arr": [1, 2]})", if_equal,
       "{\n  \"one\": 1,\n  \"arr\": [\n    1,\n    2\n  ]\n}"},
      {"remove_if_equal_skips_set_path", R"({"two": 2, "z": 1})", if_equal_but_set,
       "{\n  \"two\": 2,\n  \"z\": 1\n}"},
      {"remove_if_equal_runs_after_the_sets", R"({"m": {"x": 1}})", if_equal_after_set,
       "{\n  \"m\": {}\n}"},
      {"nested_empty_containers_on_the_key_line", R"({"a": {}, "b": [], "c": [{}, []]})",
       JsonPatch{}, "{\n  \"a\": {},\n  \"b\": [],\n  \"c\": [\n    {},\n    []\n  ]\n}"},
      {"numbers_reprinted",
       R"({"f": 1.50, "big": 18446744073709551616, "neg": -12, "max": 18446744073709551615})",
       JsonPatch{},
       "{\n  \"f\": 1.5,\n  \"big\": 18446744073709551616.0,\n  \"neg\": -12,\n  \"max\": "
       "18446744073709551615\n}"},
      {"text_unescaped_except_controls",
       R"({"k": "\u4e2d\u6587 é \/ \u007f \"q\" \\ \u001f\b\t\n\f\r"})", JsonPatch{},
       "{\n  \"k\": \"中文 é / \x7f \\\"q\\\" \\\\ \\u001f\\b\\t\\n\\f\\r\"\n}"},
      {"repeated_key_first_place_last_value", R"({"a": 1, "b": 2, "a": 3})", JsonPatch{},
       "{\n  \"a\": 3,\n  \"b\": 2\n}"},
  };
  // Each case runs through patched, which also fails the test if the patcher refuses.
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(patched(c.patch, c.before), c.after);
  }
}

// message is the full text format_patch_error is expected to produce.
struct FailureCase {
  const char* name;
  std::string_view before;
  JsonPatch patch;
  std::string message;
};

// Two message shapes are checked. A container clash puts the dotted key path between the in and
// tail fragments. A parse failure puts a line and column position, counted in characters, after
// the at fragment.
TEST(JsonPatchFailureTest, RefusesWithTheMessage) {
  JsonPatch clear_string;
  // env holds a string, so a match removal inside it must refuse rather than do nothing.
  clear_string.match_removals.push_back({{"env"}, every_key()});
  const JsonPatch remove_through_number = removals({{"a", "b", "c"}});
  JsonPatch set_if_absent_through_array;
  set_if_absent_through_array.set_if_absent.push_back({{"list", "x"}, value_of("1")});
  JsonPatch remove_if_equal_through_null;
  remove_if_equal_through_null.remove_if_equal.push_back({{"n", "x"}, {value_of("1")}});
  // "{\"a\":" fills columns 1 to 5, so the 127th bracket sits at column 6 + 126 = 132, the column
  // the recursion_limit case expects. Together with the outer object, that is 128 levels.
  const std::string too_deep = "{\"a\":" + std::string(127, '[') + std::string(127, ']') + "}";
  // Fixed message fragments reused by every expected string below.
  const std::string at = "无法解析 /home/u/.claude/settings.json";
  const std::string in = "/home/u/.claude/settings.json 里的 ";
  const std::string tail = "，为避免覆盖你的配置，没有写入";

  // An empty path prints as <root>. Path keys are joined with dots as written, so the key "a.b"
  // under x prints as x.a.b. Column example: in "中文\xFF", 中 is column 1, 文 column 2 and the bad
  // byte column 3. The UTF-8 check counts the byte order mark as column 1. Only one mark is
  // accepted, so the reader stops at a second one.
  const FailureCase cases[] = {
      {"root_array", "[1]", set_one({"a"}, "1"), in + "<root> 不是对象" + tail},
      {"root_string", "\"x\"", JsonPatch{}, in + "<root> 不是对象" + tail},
      {"env_holds_string", R"({"env": "x"})", set_one({"env", "ANTHROPIC_MODEL"}, "1"),
       in + "env 不是对象" + tail},
      {"set_under_array", R"({"list": [1]})", set_one({"list", "x", "y"}, "1"),
       in + "list 不是对象" + tail},
      {"dotted_key_in_the_way", R"({"x": {"a.b": 1}})", set_one({"x", "a.b", "c"}, "1"),
       in + "x.a.b 不是对象" + tail},
      {"match_removal_on_string", R"({"env": "x"})", clear_string, in + "env 不是对象" + tail},
      {"removal_through_number", R"({"a": {"b": 5}})", remove_through_number,
       in + "a.b 不是对象" + tail},
      {"set_if_absent_through_array", R"({"list": []})", set_if_absent_through_array,
       in + "list 不是对象" + tail},
      {"remove_if_equal_through_null", R"({"n": null})", remove_if_equal_through_null,
       in + "n 不是对象" + tail},
      {"invalid_utf8_second_line", "ab\ncd\xFF", JsonPatch{},
       at + "（第 2 行第 3 列）: 不是 UTF-8 文本"},
      {"invalid_utf8_after_cjk", "中文\xFF", JsonPatch{},
       at + "（第 1 行第 3 列）: 不是 UTF-8 文本"},
      {"invalid_utf8_counts_the_bom", "\xEF\xBB\xBF{\"\xC3\"}", JsonPatch{},
       at + "（第 1 行第 4 列）: 不是 UTF-8 文本"},
      {"reader_counts_characters", "{\"中文\": tru}", JsonPatch{},
       at + "（第 1 行第 11 列）: expected ident at line 1 column 11"},
      {"reader_counts_after_the_bom", "\xEF\xBB\xBF{\n  \"中\": 1,\n}", JsonPatch{},
       at + "（第 3 行第 1 列）: trailing comma at line 3 column 1"},
      {"second_bom_is_not_json", "\xEF\xBB\xBF\xEF\xBB\xBF{}", JsonPatch{},
       at + "（第 1 行第 1 列）: expected value at line 1 column 1"},
      {"comments_are_not_json", "{\n  // note\n  \"a\": 1\n}", JsonPatch{},
       at + "（第 2 行第 3 列）: key must be a string at line 2 column 3"},
      {"recursion_limit", too_deep, JsonPatch{},
       at + "（第 1 行第 132 列）: recursion limit exceeded at line 1 column 132"},
  };
  // Each refusal's formatted message must match exactly.
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure(c.patch, c.before), c.message);
  }
}

TEST(JsonPatchFailureTest, AcceptsTheDeepestNesting) {
  // 126 arrays inside the object make 127 levels, one less than the recursion_limit case, and that
  // depth must still be accepted.
  const std::string deepest = "{\"a\":" + std::string(126, '[') + std::string(126, ']') + "}";
  EXPECT_TRUE(apply_json_patch(JsonPatch{}, FILE_PATH, deepest));
}

TEST(JsonPatchFailureTest, FailureReportsTheVariant) {
  // env holds a number, so the walk toward env.A stops at env.
  auto result = apply_json_patch(set_one({"env", "A"}, "1"), FILE_PATH, R"({"env": 1})");
  ASSERT_FALSE(result);
  // Besides the formatted text, the error carries a comparable variant: the file, the path only up
  // to the blocking key, and the container kind that was expected there.
  EXPECT_EQ(result.error(),
            (PatchError{PatchError::NotContainer{FILE_PATH, {"env"}, ContainerKind::JSON_OBJECT}}));
}

TEST(JsonWalkTest, WalksExistingAndCreatesMissing) {
  json::Value root = value_of(R"({"a": {"b": {}}, "s": "x"})");
  // A pointer into root is returned when every key exists and names an object.
  auto found = json_walk_existing(FILE_PATH, root, KeyPath{"a", "b"});
  ASSERT_TRUE(found);
  EXPECT_NE(*found, nullptr);
  // A missing key along the way is not an error: the walk succeeds with a null pointer.
  auto missing = json_walk_existing(FILE_PATH, root, KeyPath{"a", "c", "d"});
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, nullptr);
  // An empty path resolves to the root object itself.
  auto root_itself = json_walk_existing(FILE_PATH, root, KeyPath{});
  ASSERT_TRUE(root_itself);
  EXPECT_EQ(*root_itself, root.if_object());

  // Missing keys are created as empty objects, and c is appended after the existing b.
  auto created = json_walk_or_create(FILE_PATH, root, KeyPath{"a", "c", "d"});
  ASSERT_TRUE(created);
  EXPECT_EQ(root, value_of(R"({"a": {"b": {}, "c": {"d": {}}}, "s": "x"})"));
  // Object equality ignores key order, as the obj case of remove_if_equal shows, so the compact
  // text is what pins c after b.
  EXPECT_EQ(json::to_compact(root), R"({"a":{"b":{},"c":{"d":{}}},"s":"x"})");

  // s holds a string, so creating s.t under it must refuse.
  auto blocked = json_walk_or_create(FILE_PATH, root, KeyPath{"s", "t"});
  ASSERT_FALSE(blocked);
  // The error is compared against the helper's own output for the same path and position, not a
  // hand-written literal.
  EXPECT_EQ(blocked.error(), json_not_object_error(FILE_PATH, KeyPath{"s", "t"}, 1));
}

}  // namespace
}  // namespace connector::patch
