// JSONTestSuite: every y_ case is accepted, every n_ case refused, and no i_ case crashes or hangs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "json/reader.h"
#include "json/writer.h"
#include "support/test_support.h"

namespace connector::json {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> corpus_files() {
  std::vector<std::string> names;
  auto root = test::testdata_dir();
  if (!root) return {"(corpus absent)"};
  fs::path dir = *root / "json-test-suite" / "test_parsing";
  if (!fs::is_directory(dir)) return {"(corpus absent)"};
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".json") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class JsonTestSuite : public ::testing::TestWithParam<std::string> {};

TEST_P(JsonTestSuite, Verdict) {
  const std::string& name = GetParam();
  if (name == "(corpus absent)")
    GTEST_SKIP() << "JSONTestSuite not found under the shared testdata or CONNECTOR_TESTDATA";
  std::string text =
      test::read_file(*test::testdata_dir() / "json-test-suite" / "test_parsing" / name);
  auto result = parse(text);
  switch (name[0]) {
    case 'y':
      ASSERT_TRUE(result.has_value()) << result.error().message();
      // What was read prints back to text that reads to the same value.
      EXPECT_EQ(*parse(to_compact(*result)), *result);
      break;
    case 'n':
      EXPECT_FALSE(result.has_value()) << "accepted: " << to_compact(*result);
      break;
    default:
      break;  // implementation-defined: only the absence of a crash is checked
  }
}

std::string case_name(const ::testing::TestParamInfo<std::string>& info) {
  // Distinct file names must stay distinct: keep letters and digits, spell out the rest.
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : info.param) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else if (c == '.' || c == '_') {
      out += '_';
    } else {
      out += "_x";
      out += HEX[c >> 4];
      out += HEX[c & 0xF];
    }
  }
  return test::short_case_name(out);
}

INSTANTIATE_TEST_SUITE_P(Corpus, JsonTestSuite, ::testing::ValuesIn(corpus_files()), case_name);

}  // namespace
}  // namespace connector::json
