// The toml-test corpus (TOML 1.0 file list) and the real Codex configs: every valid document is
// read, decoded as expected and rendered back to its own text; every invalid one is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "support/test_support.h"
#include "support/toml_invariants.h"
#include "toml/parser.h"
#include "toml/render.h"
#include "toml/tagged_json.h"

namespace connector::toml {
namespace {

namespace fs = std::filesystem;

// One parameter of the suites: a readable test name and a .toml path. When testdata is absent, a
// single case with an empty path is listed instead, so the suite still instantiates and that case
// skips.
struct CorpusCase {
  std::string name;
  std::string path;  // relative to the corpus folder; empty when the corpus is absent
};

// Builds the name from the path without its extension, turning each non-alphanumeric byte into
// '_'. Colliding names get _2, _3 and so on, so a-b.toml then a_b.toml give a_b and a_b_2.
std::string test_name(std::string_view path, std::set<std::string>& taken) {
  std::string name;
  for (char c : path.substr(0, path.rfind('.')))
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  std::string unique = name;
  for (int i = 2; !taken.insert(unique).second; ++i) unique = name + "_" + std::to_string(i);
  return unique;
}

// A corpus folder without its file list counts as missing.
std::optional<fs::path> toml_test_dir() {
  auto dir = connector::test::testdata_dir();
  if (!dir || !fs::exists(*dir / "toml-test" / "files-toml-1.0.0")) return std::nullopt;
  return *dir / "toml-test";
}

// Keeps only the .toml lines of the corpus file list that start with the given prefix, valid/ or
// invalid/; the paired .json files are not cases of their own.
std::vector<CorpusCase> corpus_cases(std::string_view kind) {
  auto dir = toml_test_dir();
  if (!dir) return {CorpusCase{"corpus_missing", ""}};
  std::vector<CorpusCase> cases;
  std::set<std::string> taken;
  std::ifstream list(*dir / "files-toml-1.0.0");
  std::string line;
  while (std::getline(list, line)) {
    if (line.starts_with(kind) && line.ends_with(".toml"))
      cases.push_back({test_name(line, taken), line});
  }
  return cases;
}

std::string case_name(const testing::TestParamInfo<CorpusCase>& info) {
  return connector::test::short_case_name(info.param.name);
}

class ValidCorpus : public testing::TestWithParam<CorpusCase> {};
class InvalidCorpus : public testing::TestWithParam<CorpusCase> {};

TEST_P(ValidCorpus, DecodesAndRendersBack) {
  if (GetParam().path.empty())
    GTEST_SKIP() << "toml-test corpus not found (shared testdata or CONNECTOR_TESTDATA)";
  // Dereferencing is valid here because a non-empty path is only produced when the corpus was
  // found.
  fs::path file = *toml_test_dir() / GetParam().path;
  std::string source = connector::test::read_file(file);
  auto doc = parse_document(source);
  ASSERT_TRUE(doc) << doc.error().message << " at byte " << doc.error().offset;
  EXPECT_TRUE(connector::test::toml_invariants_hold(*doc));

  std::string json_path = file.string();
  // Replaces the five-byte ".toml" ending with ".json" to find the expected decoding beside the
  // source.
  json_path.replace(json_path.size() - 5, 5, ".json");
  auto expected = test::read_json(connector::test::read_file(json_path));
  ASSERT_TRUE(expected) << "cannot read " << json_path;
  // compare_tagged returns an empty string when the two tagged trees agree, otherwise a
  // description of the difference.
  EXPECT_EQ(test::compare_tagged(*expected, test::tagged(*doc)), "");

  std::string rendered = render_document(*doc);
  // Rendering must reproduce the source byte for byte, and a second parse and render of that
  // output must give the same text again.
  EXPECT_EQ(rendered, source);
  auto again = parse_document(rendered);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_TRUE(connector::test::toml_invariants_hold(*again));
  EXPECT_EQ(render_document(*again), rendered);
}

TEST_P(InvalidCorpus, IsRefused) {
  if (GetParam().path.empty())
    GTEST_SKIP() << "toml-test corpus not found (shared testdata or CONNECTOR_TESTDATA)";
  std::string source = connector::test::read_file(*toml_test_dir() / GetParam().path);
  auto doc = parse_document(source);
  // The streamed message is only evaluated when the assertion fails, that is when doc holds a
  // document, so *doc then has a value.
  ASSERT_FALSE(doc) << "accepted; renders as:\n" << render_document(*doc);
  EXPECT_FALSE(doc.error().message.empty());
  // The offset may equal the size, pointing just past the last byte for faults at the end of
  // input.
  EXPECT_LE(doc.error().offset, source.size());
}

INSTANTIATE_TEST_SUITE_P(TomlTest, ValidCorpus, testing::ValuesIn(corpus_cases("valid/")),
                         case_name);
INSTANTIATE_TEST_SUITE_P(TomlTest, InvalidCorpus, testing::ValuesIn(corpus_cases("invalid/")),
                         case_name);

// Lists the .toml files directly in the real-configs folder and sorts them by name, since
// directory_iterator gives no fixed order.
std::vector<CorpusCase> codex_configs() {
  auto dir = connector::test::testdata_dir();
  if (!dir || !fs::is_directory(*dir / "real-configs" / "codex-config"))
    return {CorpusCase{"configs_missing", ""}};
  std::vector<CorpusCase> cases;
  std::set<std::string> taken;
  for (const auto& entry : fs::directory_iterator(*dir / "real-configs" / "codex-config")) {
    if (entry.path().extension() != ".toml") continue;
    std::string rel = "real-configs/codex-config/" + entry.path().filename().string();
    cases.push_back({test_name(entry.path().filename().string(), taken), rel});
  }
  std::sort(cases.begin(), cases.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  return cases;
}

class CodexConfig : public testing::TestWithParam<CorpusCase> {};

// Users' own files come back byte for byte, line ends included.
TEST_P(CodexConfig, RendersBackUntouched) {
  if (GetParam().path.empty())
    GTEST_SKIP() << "real Codex configs not found (shared testdata or CONNECTOR_TESTDATA)";
  // These paths are relative to the testdata folder itself, not to the toml-test folder.
  std::string source =
      connector::test::read_file(*connector::test::testdata_dir() / GetParam().path);
  auto doc = parse_document(source);
  ASSERT_TRUE(doc) << doc.error().message << " at byte " << doc.error().offset;
  EXPECT_TRUE(connector::test::toml_invariants_hold(*doc));
  std::string rendered = render_document(*doc);
  EXPECT_EQ(rendered, source);
}

INSTANTIATE_TEST_SUITE_P(RealConfigs, CodexConfig, testing::ValuesIn(codex_configs()), case_name);

}  // namespace
}  // namespace connector::toml
