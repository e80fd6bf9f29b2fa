// The shared core of the patchers: key paths, patch errors and their messages, client text.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "patch/client_text.h"
#include "patch/config_patch.h"
#include "patch/key_path.h"
#include "patch/patch_error.h"
#include "support/test_support.h"

namespace connector::patch {
namespace {

// Keys are joined with plain dots and never quoted, so different paths can print alike, as the
// first pair of x paths shows. The empty path prints as the root marker, and an empty key leaves
// nothing before its dot, as in ".a".
TEST(KeyPathTest, DisplaysRootAndJoinsKeysWithoutQuoting) {
  EXPECT_EQ(format_key_path({}), "<root>");
  EXPECT_EQ(format_key_path({"env"}), "env");
  // A key holding a dot reads the same as two keys.
  EXPECT_EQ(format_key_path({"x", "a.b"}), "x.a.b");
  EXPECT_EQ(format_key_path({"x", "a", "b"}), "x.a.b");
  EXPECT_EQ(format_key_path({"", "a"}), ".a");
}

// child_key_path returns a new path with one more key and leaves its argument as it was, which the
// last check confirms. A dot inside the added key stays part of that one key.
TEST(KeyPathTest, ChildPathAppendsOneKey) {
  const KeyPath parent{"env"};
  EXPECT_EQ(child_key_path(parent, "A.B"), (KeyPath{"env", "A.B"}));
  EXPECT_EQ(child_key_path({}, "model"), (KeyPath{"model"}));
  EXPECT_EQ(parent, (KeyPath{"env"}));
}

// Each case pins a whole message, so any change to wording, punctuation or the order of file, path
// and position fails here. SCOPED_TRACE names the failing case.
TEST(PatchErrorTest, MessagesReadWordForWord) {
  const std::filesystem::path file = "/home/u/.claude/settings.json";
  struct Case {
    const char* name;
    PatchError error;
    std::string expected;
  };
  // The NotContainer cases show that the container kind picks the noun in the message, and that an
  // empty key path is shown with the root marker.
  const Case cases[] = {
      {"parse",
       {PatchError::Parse{file, 2, 3, "不是 UTF-8 文本"}},
       "无法解析 /home/u/.claude/settings.json（第 2 行第 3 列）: 不是 UTF-8 文本"},
      {"not_object_root",
       {PatchError::NotContainer{file, {}, ContainerKind::JSON_OBJECT}},
       "/home/u/.claude/settings.json 里的 <root> 不是对象，为避免覆盖你的配置，没有写入"},
      {"not_table",
       {PatchError::NotContainer{
           "/c/config.toml", {"model_providers", "x"}, ContainerKind::TOML_TABLE}},
       "/c/config.toml 里的 model_providers.x 不是表，为避免覆盖你的配置，没有写入"},
      {"io",
       {PatchError::Io{file, "disk full"}},
       "IO 错误: /home/u/.claude/settings.json: disk full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format_patch_error(c.error), c.expected);
  }
}

// patch_result_text passes an expected text through unchanged and turns a PatchError into the
// message format_patch_error gives, as the Io case shows.
TEST(PatchErrorTest, ResultTextPassesTextOrGivesMessage) {
  EXPECT_EQ(patch_result_text(std::string("{}")), "{}");
  auto failed = patch_result_text(std::unexpected(PatchError{PatchError::Io{"/a", "b"}}));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "IO 错误: /a: b");
}

TEST(ClientTextTest, InvalidUtf8IsPlacedByCharacters) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t line;
    std::size_t column;
  };
  const Case cases[] = {
      {"second_line", "ab\ncd\xFF", 2, 3},
      {"after_cjk", "中文\xFF", 1, 3},
      {"first_byte", "\xFF", 1, 1},
      {"carriage_return_counts", "a\r\nb\r\xC0\x80", 2, 3},
      {"truncated_sequence_at_end", "{\"a\": \"\xE4\xB8", 1, 8},
      {"overlong_form", "\xE0\x80\x80", 1, 1},
      {"surrogate", "x\xED\xA0\x80", 1, 2},
      {"above_unicode", "\xF4\x90\x80\x80", 1, 1},
      {"bom_is_a_character", "\xEF\xBB\xBF{\xFE}", 1, 3},
      {"after_long_ascii_run", std::string(20, 'a') + "\n" + std::string(17, 'b') + "\x80", 2, 18},
  };
  // Every case must fail with a Parse error that names the given file and position. Comparing the
  // whole PatchError also checks the message text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = decode_client_text("/f.json", c.bytes);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(),
              (PatchError{PatchError::Parse{"/f.json", c.line, c.column, "不是 UTF-8 文本"}}));
  }
}

// Valid input comes back byte for byte. That includes the empty string, four-byte characters and a
// leading byte-order mark, which is not stripped here.
TEST(ClientTextTest, ValidTextComesBackUnchanged) {
  const std::string cases[] = {"", "plain", "\xEF\xBB\xBF{}",
                               "中文 \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF",
                               std::string(100, 'x') + "é"};
  for (const std::string& bytes : cases) {
    auto decoded = decode_client_text("/f", bytes);
    ASSERT_TRUE(decoded) << bytes;
    EXPECT_EQ(*decoded, bytes);
  }
}

// every_key accepts even the empty key. keys_with_prefix compares case-sensitively and rejects a
// key shorter than the prefix. keys_named matches whole names only, so "ab" fails.
TEST(KeyTestTest, EveryPrefixAndNames) {
  EXPECT_TRUE(every_key()(""));
  EXPECT_TRUE(keys_with_prefix("ANTHROPIC_")("ANTHROPIC_MODEL"));
  EXPECT_FALSE(keys_with_prefix("ANTHROPIC_")("anthropic_model"));
  EXPECT_FALSE(keys_with_prefix("ANTHROPIC_")("ANTHROPIC"));
  EXPECT_TRUE(keys_named({"a", "b"})("b"));
  EXPECT_FALSE(keys_named({"a", "b"})("ab"));
}

// The filter returns true for a key the rule would still remove. A key is spared only when a set
// path is exactly the rule's container plus that key. A1, set at env.A1, survives. A2 is set one
// level deeper, A3 at the root and A4 under another container, so all three still go. B fails the
// prefix test.
TEST(KeyRemovalFilterTest, SparesOnlyKeysSetDirectlyInTheContainer) {
  const MatchRemoval rule{{"env"}, keys_with_prefix("A")};
  const KeyPathSet sets{{"env", "A1"}, {"env", "x", "A2"}, {"A3"}, {"other", "A4"}};
  const KeyRemovalFilter filter = key_removal_filter(rule, sets);
  EXPECT_FALSE(filter("A1"));
  EXPECT_TRUE(filter("A2"));
  EXPECT_TRUE(filter("A3"));
  EXPECT_TRUE(filter("A4"));
  EXPECT_FALSE(filter("B"));
}

// set_if_absent entries are not set paths, so they spare nothing from a match removal.
TEST(ConfigPatchTest, SetPathsHoldOnlyTheSetsList) {
  ConfigPatch<int> patch;
  patch.sets.push_back({{"a"}, 1});
  patch.set_if_absent.push_back({{"b"}, 2});
  EXPECT_EQ(set_paths(patch), (KeyPathSet{{"a"}}));
}

// An empty path is allowed as the container of a match removal but not as the target of a set.
// check_patch_paths aborts with the quoted message, which EXPECT_DEATH matches against the child
// process's error output.
TEST(ConfigPatchDeathTest, RootPathOutsideMatchRemovalsEndsTheProgram) {
  ConfigPatch<int> patch;
  patch.match_removals.push_back({{}, every_key()});
  check_patch_paths(patch);  // the root is a container a match removal may name
  patch.sets.push_back({{}, 1});
  EXPECT_DEATH(check_patch_paths(patch), "patch paths must name a key, not the document root");
}

}  // namespace
}  // namespace connector::patch
