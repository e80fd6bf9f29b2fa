// The edit of VS Code's user settings: only the two values change, every other byte stays.
#include "vscode_config/settings_edit.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "json/writer.h"
#include "support/test_support.h"
#include "vscode_config/settings_reader.h"

namespace connector::vscode_config {
namespace {

namespace fs = std::filesystem;

// Tests patch_vscode_settings, which reads a settings file, replaces the Claude environment list
// and sets claudeCode.disableLoginPrompt to true, then returns a SettingsEdit holding the new text
// and the raw text it read. The Settings fixture writes a case's text into a temporary file and
// patches it with ENV and managed. One test compares exact output bytes, one feeds the output back
// through read_vscode_user_settings, and one checks the refusal messages. ENV is the variable map
// to set; a std::map, so entries are written in key order.
const std::map<std::string, std::string> ENV = {{"ANTHROPIC_BASE_URL", "https://relay.example"},
                                                {"ENABLE_TOOL_SEARCH", "false"},
                                                {"OWN", "new"}};

// The predicate handed to the patch: ANTHROPIC_-prefixed names and ENABLE_TOOL_SEARCH count as
// managed, while OWN and MINE do not.
bool managed(std::string_view name) {
  return name.starts_with("ANTHROPIC_") || name == "ENABLE_TOOL_SEARCH";
}

// Each Settings owns its own TempDir, so cases never share a file. The file member is declared
// after dir, so dir exists when the path is built.
struct Settings {
  test::TempDir dir;
  fs::path file = dir.path() / "settings.json";

  // A nullopt text leaves the file unwritten, which is how the "no file" case is made.
  std::expected<SettingsEdit, std::string> edit(std::optional<std::string_view> text) {
    if (text) test::write_file(file, *text);
    return patch_vscode_settings(file, dir.path(), ENV, managed);
  }
};

TEST(PatchVscodeSettings, EditsOnlyTheTwoValues) {
  struct Case {
    const char* name;
    std::optional<std::string_view> text;
    std::string_view expected;
  };
  // Without a file, a fresh object is written with 4-space indents. An existing file keeps its
  // BOM, CRLF, comments and indent: the false prompt flips in place and the list is appended. The
  // user's entries are kept, including extra fields; old managed and re-set entries are dropped
  // and the new ones appended.
  const Case cases[] = {
      {"no file", std::nullopt,
       "{\n"
       "    \"claudeCode.environmentVariables\": [\n"
       "        {\n"
       "            \"name\": \"ANTHROPIC_BASE_URL\",\n"
       "            \"value\": \"https://relay.example\"\n"
       "        },\n"
       "        {\n"
       "            \"name\": \"ENABLE_TOOL_SEARCH\",\n"
       "            \"value\": \"false\"\n"
       "        },\n"
       "        {\n"
       "            \"name\": \"OWN\",\n"
       "            \"value\": \"new\"\n"
       "        }\n"
       "    ],\n"
       "    \"claudeCode.disableLoginPrompt\": true\n"
       "}"},
      {"comments, trailing commas and a byte-order mark",
       "\xEF\xBB\xBF// user\r\n{\r\n  /* keep */ \"editor.tabSize\": 2, // two\r\n"
       "  \"claudeCode.disableLoginPrompt\": false, // was off\r\n}\r\n",
       "\xEF\xBB\xBF// user\r\n{\r\n  /* keep */ \"editor.tabSize\": 2, // two\r\n"
       "  \"claudeCode.disableLoginPrompt\": true, // was off\r\n"
       "  \"claudeCode.environmentVariables\": [\r\n"
       "    {\r\n      \"name\": \"ANTHROPIC_BASE_URL\",\r\n"
       "      \"value\": \"https://relay.example\"\r\n    },\r\n"
       "    {\r\n      \"name\": \"ENABLE_TOOL_SEARCH\",\r\n      \"value\": \"false\"\r\n    "
       "},\r\n"
       "    {\r\n      \"name\": \"OWN\",\r\n      \"value\": \"new\"\r\n    }\r\n  ],\r\n}\r\n"},
      {"the user's own entries stay first; managed and re-set ones go",
       "{\"claudeCode.environmentVariables\": [{\"name\": \"MINE\", \"value\": \"1\", \"note\": "
       "\"x\"}, {\"name\": \"ANTHROPIC_BASE_URL\", \"value\": \"old\"}, {\"name\": \"OWN\", "
       "\"value\": \"old\"}, {\"name\": \"ENABLE_TOOL_SEARCH\", \"value\": \"true\"}], \"z\": 1}",
       "{\"claudeCode.environmentVariables\": [{\"name\": \"MINE\", \"value\": \"1\", \"note\": "
       "\"x\"}, {\"name\": \"ANTHROPIC_BASE_URL\", \"value\": \"https://relay.example\"}, "
       "{\"name\": \"ENABLE_TOOL_SEARCH\", \"value\": \"false\"}, {\"name\": \"OWN\", \"value\": "
       "\"new\"}], \"z\": 1, \"claudeCode.disableLoginPrompt\": true}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings;
    auto edit = settings.edit(c.text);
    ASSERT_TRUE(edit.has_value()) << edit.error();
    EXPECT_EQ(edit->text, c.expected);
    // text_as_read is the file's bytes, or nullopt when there was no file.
    EXPECT_EQ(edit->text_as_read, c.text ? std::optional<std::string>(*c.text) : std::nullopt);
  }
}

// A trailing comma on the closing brace's line, after the last member's line: the new text must
// still read back, with the old members, both settings and the comments.
TEST(PatchVscodeSettings, TrailingCommaOnTheClosingLineReadsBack) {
  // member is an existing setting whose value must survive; old_value is its compact JSON, and
  // comment is text that must still appear in the output.
  struct Case {
    std::string_view text;
    const char* member;
    std::string_view old_value;  // JSON text
    std::string_view comment;
  };
  // Each text puts the stray comma on the closing line, after a bare value, a line comment, a
  // block comment, CRLF, or indentation.
  const Case cases[] = {
      {"{\n  \"editor.fontSize\": 14\n  , }\n", "editor.fontSize", "14", ""},
      {"{\"a\": 1\n,}", "a", "1", ""},
      {"{\"a\": 1 // c\n,}", "a", "1", "// c\n"},
      {"{\"a\": 1 /* c */\n,}", "a", "1", "/* c */"},
      {"{\"a\": 1\r\n,}", "a", "1", ""},
      {"{\n  \"y\": true\n  ,}", "y", "true", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Settings settings;
    auto edit = settings.edit(c.text);
    ASSERT_TRUE(edit.has_value()) << edit.error();
    // The edited text is written over the file so the real reader parses it.
    test::write_file(settings.file, edit->text);
    auto back = read_vscode_user_settings(settings.file, settings.dir.path());
    ASSERT_TRUE(back.has_value()) << back.error() << "\n" << edit->text;
    // Three members: the old one plus the two settings.
    EXPECT_EQ(back->size(), 3u);
    const json::Value* old_member = back->find(c.member);
    ASSERT_NE(old_member, nullptr);
    EXPECT_EQ(json::to_compact(*old_member), c.old_value);
    const json::Value* prompt = back->find("claudeCode.disableLoginPrompt");
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(json::to_compact(*prompt), "true");
    const json::Value* list = back->find("claudeCode.environmentVariables");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(json::to_compact(*list),
              R"([{"name":"ANTHROPIC_BASE_URL","value":"https://relay.example"},)"
              R"({"name":"ENABLE_TOOL_SEARCH","value":"false"},{"name":"OWN","value":"new"}])");
    // An empty comment is always found at position 0, so cases without a comment pass this check
    // trivially.
    EXPECT_NE(edit->text.find(c.comment), std::string::npos);
  }
}

// A blank file parses as an empty object and gets the fresh 4-space layout, while text_as_read
// still holds the blank bytes.
TEST(PatchVscodeSettings, BlankFileIsAnEmptyObjectButKeepsItsText) {
  Settings settings;
  auto edit = settings.edit(" \n");
  ASSERT_TRUE(edit.has_value()) << edit.error();
  EXPECT_EQ(edit->text_as_read, " \n");
  EXPECT_TRUE(edit->text.starts_with("{\n    \"claudeCode.environmentVariables\": ["));
}

TEST(PatchVscodeSettings, Refusals) {
  struct Case {
    const char* name;
    std::string_view text;
    std::string_view message;
  };
  // A number value, or an entry with no name, makes the list invalid. When both settings are
  // duplicated, the list is reported even though the prompt duplicates come first in the text. A
  // comment-only or BOM-only file is not treated as blank.
  const Case cases[] = {
      {"list is an object", R"({"claudeCode.environmentVariables": {}})",
       "claudeCode.environmentVariables 必须是数组，未修改配置。"},
      {"a value that is a number",
       R"({"claudeCode.environmentVariables": [{"name": "A", "value": 1}]})",
       "Claude VS Code 环境变量格式无效，未修改配置。"},
      {"an entry without a name", R"({"claudeCode.environmentVariables": [{"value": "1"}]})",
       "Claude VS Code 环境变量格式无效，未修改配置。"},
      {"the login switch twice with a good list",
       R"({"claudeCode.environmentVariables": [], "claudeCode.disableLoginPrompt": false,
           "claudeCode.disableLoginPrompt": true})",
       "VS Code 中有重复的 claudeCode.disableLoginPrompt 设置，请合并后再导入。"},
      {"both twice: the list is named first",
       R"({"claudeCode.disableLoginPrompt": 1, "claudeCode.disableLoginPrompt": 2,
           "claudeCode.environmentVariables": [], "claudeCode.environmentVariables": []})",
       "VS Code 中有重复的 claudeCode.environmentVariables 设置，请合并后再导入。"},
      {"only a comment", "// nothing\n", "VS Code 用户设置必须是对象，未修改配置。"},
      {"only a byte-order mark", "\xEF\xBB\xBF", "VS Code 用户设置必须是对象，未修改配置。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings;
    auto edit = settings.edit(c.text);
    // A refusal returns only the message; no text is produced.
    ASSERT_FALSE(edit.has_value());
    EXPECT_EQ(edit.error(), c.message);
  }
}

}  // namespace
}  // namespace connector::vscode_config
