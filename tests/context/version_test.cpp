// One version: the project version in the top-level CMakeLists.txt is the native product version
// and the page package's version (the page's APP_VERSION is generated from it at build time).
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "context/app_context.h"
#include "context/version.h"
#include "support/test_support.h"

namespace connector::context {
namespace {

namespace fs = std::filesystem;

std::string first_match(const fs::path& file, const std::regex& pattern) {
  const std::string text = test::read_file(file);
  std::smatch match;
  if (!std::regex_search(text, match, pattern)) return "<none in " + file.string() + ">";
  return match[1].str();
}

TEST(Version, IsTheProjectVersionEverywhere) {
  const fs::path root = CONNECTOR_SOURCE_DIR;
  const std::string project =
      first_match(root / "CMakeLists.txt", std::regex(R"(project\(\s*\S+\s+VERSION\s+([0-9.]+))"));
  // As CMake read it; the page's build reads the file with a pattern like this one.
  EXPECT_EQ(project, CONNECTOR_PROJECT_VERSION);
  EXPECT_EQ(PRODUCT_VERSION, project);
  auto context = build_app_context(AssetRecord{});
  ASSERT_TRUE(context) << context.error();
  EXPECT_EQ(context->product.version_text, project);
  EXPECT_EQ(first_match(root / "web/package.json", std::regex(R"re("version"\s*:\s*"([^"]*)")re")),
            project);
}

}  // namespace
}  // namespace connector::context
