// Reading VS Code's user settings to an object.
#include "vscode_config/settings_reader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "json/reader.h"
#include "json/writer.h"
#include "storage/guarded_file.h"
#include "support/test_support.h"

namespace connector::vscode_config {
namespace {

namespace fs = std::filesystem;

// Tests reading the editor's user settings. load_vscode_user_settings returns the raw
// text_as_read, the text that was parsed, and the settings object. read_vscode_user_settings
// returns only the object and has a ClientPaths overload; settings_text_to_write restores stripped
// byte-order marks, and is_environment_entry matches list entries. NOT_JSONC is returned when
// parsing fails, and NOT_OBJECT when the text parses to something other than an object.
const std::string NOT_JSONC = "VS Code 用户设置不是有效 JSONC，未修改配置。";
const std::string NOT_OBJECT = "VS Code 用户设置必须是对象，未修改配置。";

// compact holds the expected compact settings for read cases, or the expected message for
// refusals.
struct ReadCase {
  const char* name;
  std::string_view text;
  std::string_view parsed_text;  // the text after the blank test and byte-order marks
  std::string_view compact;      // the settings, or the message
};

// Empty or white-space-only text parses as "{}". Leading byte-order marks are stripped, even when
// repeated, while comments, trailing commas and CRLF stay in the parsed text.
const ReadCase READ_CASES[] = {
    {"empty_file", "", "{}", "{}"},
    {"unicode_white_space_only", " \t\r\n\xE3\x80\x80\xC2\xA0\xE2\x80\xA8", "{}", "{}"},
    {"comments_and_trailing_commas",
     "// user settings\n{\n  /* theme */ \"workbench.colorTheme\": \"Dark\",\n"
     "  \"files.exclude\": {\"**/.git\": true,},\n}\n",
     "", R"({"workbench.colorTheme":"Dark","files.exclude":{"**/.git":true}})"},
    {"byte_order_mark", "\xEF\xBB\xBF{\"a\": 1}", "{\"a\": 1}", R"({"a":1})"},
    {"byte_order_marks_repeated", "\xEF\xBB\xBF\xEF\xBB\xBF{}", "{}", "{}"},
    {"crlf", "{\r\n    \"a\": [1, 2]\r\n}", "", R"({"a":[1,2]})"},
};

// A comment or a byte-order mark alone is not blank, so it is a non-object. A byte-order mark
// after white space is not stripped, so it breaks the JSONC parse.
const ReadCase REFUSED_CASES[] = {
    {"only_a_comment", "// nothing yet\n", "", NOT_OBJECT},
    {"only_a_byte_order_mark", "\xEF\xBB\xBF", "", NOT_OBJECT},
    {"an_array", "[]", "", NOT_OBJECT},
    {"null", "null", "", NOT_OBJECT},
    {"single_quotes", "{'a': 1}", "", NOT_JSONC},
    {"unquoted_name", "{a: 1}", "", NOT_JSONC},
    {"missing_comma", "{\"a\": 1\n\"b\": 2}", "", NOT_JSONC},
    {"byte_order_mark_after_white_space", " \xEF\xBB\xBF{}", "", NOT_JSONC},
    {"unclosed", "{", "", NOT_JSONC},
};

TEST(ReadVscodeUserSettings, AbsentFileIsAnEmptyObject) {
  test::TempDir dir;
  // The parent folders are missing too; an absent file still yields an empty object, with no
  // text_as_read.
  auto file = load_vscode_user_settings(dir.path() / "Code" / "User" / "settings.json", dir.path());
  ASSERT_TRUE(file) << file.error();
  EXPECT_FALSE(file->text_as_read.has_value());
  EXPECT_EQ(file->text, "{}");
  EXPECT_TRUE(file->settings.empty());
}

TEST(ReadVscodeUserSettings, ReadsTexts) {
  test::TempDir dir;
  fs::path path = dir.path() / "settings.json";
  for (const auto& c : READ_CASES) {
    SCOPED_TRACE(c.name);
    test::write_file(path, c.text);
    auto file = load_vscode_user_settings(path, dir.path());
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->text_as_read, std::string(c.text));
    // An empty parsed_text means the text is parsed exactly as read.
    EXPECT_EQ(file->text, c.parsed_text.empty() ? c.text : c.parsed_text);
    EXPECT_EQ(json::to_compact(json::Value(file->settings)), c.compact);
    auto settings = read_vscode_user_settings(path, dir.path());
    ASSERT_TRUE(settings);
    // Both readers must agree on every accepted text.
    EXPECT_TRUE(*settings == file->settings);
  }
}

// The reader takes the byte-order marks off for parsing; the text written back after an edit
// begins with them again.
TEST(ReadVscodeUserSettings, WrittenTextKeepsTheByteOrderMark) {
  test::TempDir dir;
  fs::path path = dir.path() / "settings.json";
  // Each pair is the file text and the expected output for the new text {"a": 2}. The same number
  // of marks is put back, and a file without marks gets none.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"\xEF\xBB\xBF{\"a\": 1}", "\xEF\xBB\xBF{\"a\": 2}"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF{}", "\xEF\xBB\xBF\xEF\xBB\xBF{\"a\": 2}"},
      {"{\"a\": 1}", "{\"a\": 2}"},
      {"", "{\"a\": 2}"},
  };
  for (const auto& [text, written] : cases) {
    SCOPED_TRACE(text);
    test::write_file(path, text);
    auto file = load_vscode_user_settings(path, dir.path());
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(settings_text_to_write(*file, "{\"a\": 2}"), written);
  }
}

TEST(ReadVscodeUserSettings, RefusesTexts) {
  test::TempDir dir;
  fs::path path = dir.path() / "settings.json";
  for (const auto& c : REFUSED_CASES) {
    SCOPED_TRACE(c.name);
    test::write_file(path, c.text);
    auto settings = read_vscode_user_settings(path, dir.path());
    ASSERT_FALSE(settings);
    EXPECT_EQ(settings.error(), c.compact);
  }
}

TEST(ReadVscodeUserSettings, ReadFailuresPassThrough) {
  test::TempDir dir;
  fs::path path = dir.path() / "settings.json";
  // An oversized file of spaces is refused by the file read, and its size-limit message, which
  // names the path, passes through unchanged.
  test::write_file(path, std::string(8388609, ' '));
  auto settings = read_vscode_user_settings(path, dir.path());
  ASSERT_FALSE(settings);
  EXPECT_EQ(settings.error(), path.string() + " 超过配置文件大小限制。");

  // A bad byte inside a string fails at the read, not the parse, so the read message is returned
  // instead of NOT_JSONC.
  test::write_file(path, "{\"a\": \"\xFF\"}");
  settings = read_vscode_user_settings(path, dir.path());
  ASSERT_FALSE(settings);
  EXPECT_EQ(settings.error(), "无法读取 " + path.string() + "，请检查文件权限与 UTF-8 编码。");
}

TEST(ReadVscodeUserSettings, RealSettingsFiles) {
  auto data = test::testdata_dir();
  auto folder = data ? *data / "real-configs" / "vscode-settings" : fs::path();
  // The shared testdata is optional; without it the test is skipped instead of failing.
  if (!data || !fs::is_directory(folder))
    GTEST_SKIP() << "real-configs/vscode-settings not found in the shared testdata";
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".json") continue;
    SCOPED_TRACE(entry.path().filename().string());
    auto settings = read_vscode_user_settings(entry.path(), folder);
    ASSERT_TRUE(settings) << settings.error();
    // Every real .json file must read as a non-empty object.
    EXPECT_FALSE(settings->empty());
  }
  // One named file is also checked in full to guard the exact output.
  auto docs = read_vscode_user_settings(
      folder / "anthropic-claude-code-docs-llm-gateway-vscode-settings.json", folder);
  ASSERT_TRUE(docs);
  EXPECT_EQ(
      json::to_compact(json::Value(*docs)),
      R"({"claudeCode.environmentVariables":[{"name":"ANTHROPIC_BASE_URL","value":"https://llm-gateway.example.com"},)"
      R"({"name":"ANTHROPIC_AUTH_TOKEN","value":"sk-test-0000"}]})");
}

TEST(ReadVscodeUserSettings, ReadsTheFileOfTheClientPaths) {
  test::TempDir home;
  storage::ClientPaths paths = storage::default_client_paths(home.path());
  // The ClientPaths overload reads vscode_settings_file; with no file, it gives an empty object.
  EXPECT_TRUE(read_vscode_user_settings(paths)->empty());
  test::write_file(paths.vscode_settings_file, "{ // comment\n \"claudeCode.x\": 1, }");
  auto settings = read_vscode_user_settings(paths);
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(json::to_compact(json::Value(*settings)), R"({"claudeCode.x":1})");
}

// An entry must be an object whose "name" is a string equal to the variable, with exact letter
// case. The "value" field may be missing.
TEST(EnvironmentEntry, IsAnObjectNamingTheVariableExactly) {
  struct Case {
    const char* name;
    std::string_view element;
    bool is_entry;
  };
  const Case cases[] = {
      {"entry", R"({"name":"CLAUDE_CONFIG_DIR","value":"/x"})", true},
      {"entry_without_value", R"({"name":"CLAUDE_CONFIG_DIR"})", true},
      {"other_name", R"({"name":"CLAUDE_CONFIG_DIRS","value":"/x"})", false},
      {"other_letter_case", R"({"name":"claude_config_dir","value":"/x"})", false},
      {"name_not_a_string", R"({"name":1,"value":"/x"})", false},
      {"no_name", R"({"value":"/x"})", false},
      {"not_an_object", R"("CLAUDE_CONFIG_DIR")", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto element = json::parse(c.element);
    ASSERT_TRUE(element.has_value());
    EXPECT_EQ(is_environment_entry(*element, "CLAUDE_CONFIG_DIR"), c.is_entry);
  }
}

}  // namespace
}  // namespace connector::vscode_config
