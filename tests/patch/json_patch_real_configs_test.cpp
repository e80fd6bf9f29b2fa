// The JSON patcher on real Claude Code settings and Claude Desktop configs: the output reads back,
// every member the patch does not touch is unchanged and in its order, and the layout is kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "json/reader.h"
#include "patch/json/json_patch.h"
#include "support/test_support.h"

namespace connector::patch {
namespace {

namespace fs = std::filesystem;

// The one parameter used when no corpus file is found. Each test compares against it and skips, so
// the parameterized suite is never empty.
const char ABSENT[] = "(real-configs absent)";

// Collects the .json files of the two client folders as folder/name. They are sorted so parameter
// order and test names do not depend on directory iteration. A missing testdata root or corpus
// folder, or no matching file, yields ABSENT alone.
std::vector<std::string> real_files() {
  std::vector<std::string> names;
  auto root = test::testdata_dir();
  if (!root || !fs::is_directory(*root / "real-configs")) return {ABSENT};
  for (const char* folder : {"claude-settings", "claude-desktop"}) {
    const fs::path dir = *root / "real-configs" / folder;
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().extension() == ".json")
        names.push_back(std::string(folder) + "/" + entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  if (names.empty()) return {ABSENT};
  return names;
}

// The shape of an import into either client: top-level keys of the old provider and the
// provider variables of env go, except those set again; a desktop key is removed from its object.
const std::vector<std::string> REPLACED = {"apiKeyHelper", "apiBaseUrl", "model", "modelPicker",
                                           "awsAuthRefresh"};

// Root keys in REPLACED and env's ANTHROPIC_ variables are match-removed. model, modelPicker and
// the two env variables are also set, so the removal filter spares them and they keep their
// places. In enterpriseConfig, one key is removed while a sibling is set.
JsonPatch import_like_patch() {
  JsonPatch patch;
  patch.match_removals.push_back({{}, keys_named(REPLACED)});
  patch.match_removals.push_back({{"env"}, keys_with_prefix("ANTHROPIC_")});
  patch.removals.push_back({"enterpriseConfig", "inferenceGatewayApiKey"});
  patch.sets.push_back({{"model"}, json::Value("模型-opus")});
  json::Object picker;
  picker.set("replaceBuiltInOptions", json::Value(true));
  picker.set("options", json::Value(json::Array{json::Value("模型-opus")}));
  patch.sets.push_back({{"modelPicker"}, json::Value(std::move(picker))});
  patch.sets.push_back({{"env", "ANTHROPIC_BASE_URL"}, json::Value("https://relay.example/v1")});
  patch.sets.push_back({{"env", "ANTHROPIC_AUTH_TOKEN"}, json::Value("sk-test-0000")});
  patch.sets.push_back({{"enterpriseConfig", "inferenceProvider"}, json::Value("gateway")});
  return patch;
}

// Root keys the patch may change. Every other root member must come through with its value and
// position intact.
bool touched_at_root(std::string_view key) {
  return key == "env" || key == "enterpriseConfig" ||
         std::find(REPLACED.begin(), REPLACED.end(), key) != REPLACED.end();
}

// A parse failure is recorded as a test failure, and it yields an empty object, as a non-object
// root does.
json::Object read_object(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  auto value = json::parse(text);
  EXPECT_TRUE(value) << (value ? "" : value.error().message());
  if (!value || !value->is_object()) return {};
  return value->as_object();
}

// The members of `object` that pass `keep`, in their order.
std::vector<json::Object::Member> members(const json::Object& object, auto keep) {
  // Whole members are copied, so comparing two results checks keys, values and relative order at
  // once.
  std::vector<json::Object::Member> kept;
  for (const auto& member : object)
    if (keep(member.first)) kept.push_back(member);
  return kept;
}

class RealConfig : public ::testing::TestWithParam<std::string> {};

// Runs the import-like patch on one corpus file. It checks the untouched root members, the values
// set and removed, the env members outside ANTHROPIC_, the place of variables that already
// existed, the layout, and that a second run changes nothing.
TEST_P(RealConfig, KeepsUntouchedLayout) {
  if (GetParam() == ABSENT)
    GTEST_SKIP() << "real-configs not found under the shared testdata or CONNECTOR_TESTDATA";
  const fs::path file = *test::testdata_dir() / "real-configs" / GetParam();
  const std::string before = test::read_file(file);
  ASSERT_FALSE(before.empty());

  const JsonPatch patch = import_like_patch();
  auto after = apply_json_patch(patch, file, before);
  ASSERT_TRUE(after) << format_patch_error(after.error());

  const json::Object old_root = read_object(before);
  const json::Object new_root = read_object(*after);
  const auto untouched = [](std::string_view key) { return !touched_at_root(key); };
  EXPECT_EQ(members(new_root, untouched), members(old_root, untouched));

  // env must exist after the patch even when the input had none, because the sets inside env
  // create it.
  const json::Value* env = new_root.find("env");
  ASSERT_NE(env, nullptr);
  ASSERT_TRUE(env->is_object());
  EXPECT_EQ(*env->get("ANTHROPIC_BASE_URL"), json::Value("https://relay.example/v1"));
  EXPECT_EQ(*new_root.find("model"), json::Value("模型-opus"));
  EXPECT_EQ(new_root.find("apiKeyHelper"), nullptr);
  // enterpriseConfig is dereferenced without a check because a set writes inside it.
  EXPECT_EQ(new_root.find("enterpriseConfig")->get("inferenceGatewayApiKey"), nullptr);
  const auto other_variable = [](std::string_view key) { return !key.starts_with("ANTHROPIC_"); };
  const json::Value* old_env = old_root.find("env");
  if (old_env != nullptr) {
    EXPECT_EQ(members(env->as_object(), other_variable),
              members(old_env->as_object(), other_variable));
    // A variable that was there keeps its place among the others.
    for (const char* name : {"ANTHROPIC_BASE_URL", "ANTHROPIC_AUTH_TOKEN"}) {
      // Only a variable present before is checked. Its index among the non-ANTHROPIC_ variables
      // must be unchanged, so a set overwrites it in place rather than moving it to the end.
      if (old_env->as_object().contains(name)) {
        const auto old_others = members(old_env->as_object(), [&](std::string_view k) {
          return k == name || other_variable(k);
        });
        const auto new_others = members(
            env->as_object(), [&](std::string_view k) { return k == name || other_variable(k); });
        ASSERT_EQ(new_others.size(), old_others.size());
        for (std::size_t i = 0; i < old_others.size(); ++i)
          EXPECT_EQ(new_others[i].first, old_others[i].first);
      }
    }
  }

  // The layout checks compare the byte-order mark and the detected indent, line ends and final
  // newline of input and output. The output must also not end in a blank line.
  std::string_view old_text = before;
  std::string_view new_text = *after;
  EXPECT_EQ(new_text.starts_with("\xEF\xBB\xBF"), old_text.starts_with("\xEF\xBB\xBF"));
  const DocumentStyle old_style = detect_json_style(old_text);
  const DocumentStyle new_style = detect_json_style(new_text);
  EXPECT_EQ(new_style.indent, old_style.indent);
  EXPECT_EQ(new_style.crlf, old_style.crlf);
  EXPECT_EQ(new_style.final_newline, old_style.final_newline);
  EXPECT_FALSE(new_text.ends_with("\n\n"));

  auto again = apply_json_patch(patch, file, *after);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *after) << "a second import changed the file again";
}

// With an empty patch the document is only reprinted. The parsed value must be equal, and the root
// keys must keep their order.
TEST_P(RealConfig, EmptyPatchOnlyReprints) {
  if (GetParam() == ABSENT)
    GTEST_SKIP() << "real-configs not found under the shared testdata or CONNECTOR_TESTDATA";
  const fs::path file = *test::testdata_dir() / "real-configs" / GetParam();
  const std::string before = test::read_file(file);
  auto after = apply_json_patch(JsonPatch{}, file, before);
  ASSERT_TRUE(after) << format_patch_error(after.error());
  EXPECT_EQ(json::Value(read_object(*after)), json::Value(read_object(before)));
  const json::Object old_root = read_object(before);
  const json::Object new_root = read_object(*after);
  ASSERT_EQ(new_root.size(), old_root.size());
  for (std::size_t i = 0; i < old_root.size(); ++i)
    EXPECT_EQ(new_root.at_index(i).first, old_root.at_index(i).first);
}

TEST(RealConfigStyle, MixedIndentationTakesTheFirstDecidingLine) {
  auto root = test::testdata_dir();
  const fs::path file =
      root ? *root / "real-configs" / "claude-settings" / "dotfiles-SystemFiles-settings.json"
           : fs::path();
  if (!root || !fs::exists(file))
    GTEST_SKIP() << "real-configs not found under the shared testdata or CONNECTOR_TESTDATA";
  auto after = apply_json_patch(JsonPatch{}, file, test::read_file(file));
  ASSERT_TRUE(after);
  // The tab-indented lines of this file come back with the two-space unit of its first lines.
  EXPECT_EQ(after->find('\t'), std::string::npos);
  // Six spaces is three levels of the two-space unit, the depth expected for this entry.
  EXPECT_NE(after->find("\n      \"Bash(cargo:*)\""), std::string::npos);
}

std::string case_name(const ::testing::TestParamInfo<std::string>& info) {
  std::string out;
  // Every byte that is not a letter or digit becomes an underscore, since gtest parameter names
  // allow only letters, digits and underscores. The result then goes through
  // test::short_case_name.
  for (char c : info.param) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return test::short_case_name(out);
}

// Each corpus file becomes one parameter, or ABSENT alone when none are found, and case_name gives
// each a valid test name.
INSTANTIATE_TEST_SUITE_P(Corpus, RealConfig, ::testing::ValuesIn(real_files()), case_name);

}  // namespace
}  // namespace connector::patch
