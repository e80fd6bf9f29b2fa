// The format probe's codex-catalog and codex-catalog-merge subcommands: the catalogue checked from
// outside, byte for byte.
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace connector::models {
namespace {

// Every fixture and expected output file is read from this directory under the source tree, so the
// tests find their data whatever directory the build runs in.
const std::filesystem::path CATALOG_DATA =
    std::filesystem::path(CONNECTOR_SOURCE_DIR) / "tests/models/catalog";

std::string data(const char* name) { return (CATALOG_DATA / name).string(); }

// The probe path goes first and the arguments follow it unchanged. Standard input is empty, and
// the result gives the exit code and standard output for the checks.
test::ProcessResult run_probe(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {CONNECTOR_FORMAT_PROBE};
  argv.insert(argv.end(), args.begin(), args.end());
  return test::run_process(argv, "");
}

TEST(CatalogProbe, PrintsTheBuiltAndMergedText) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* expected;
  };
  // In the build_without_reply case "-" takes the place of the reply file and matches the
  // table_and_unknown build. The merge case feeds that output back in as its catalogue, so editing
  // table_and_unknown.expected.json also changes the merge input.
  const Case cases[] = {
      {"build",
       {"codex-catalog", data("relay_reply.json"), data("relay_ids.json")},
       "relay.expected.json"},
      {"build_without_reply",
       {"codex-catalog", "-", data("table_and_unknown_ids.json")},
       "table_and_unknown.expected.json"},
      // A user's edit kept, a model no longer selected dropped, a window filled from the cache.
      {"merge",
       {"codex-catalog-merge", data("table_and_unknown.expected.json"), data("merge_earlier.json"),
        data("merge_cache.json")},
       "merge.expected.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = run_probe(c.args);
    EXPECT_EQ(result.exit_code, 0);
    // Output is compared byte for byte with the committed file, so indentation, key order and the
    // final newline all count.
    EXPECT_EQ(result.out, test::read_file(CATALOG_DATA / c.expected));
  }
}

TEST(CatalogProbe, RefusalsAndUsage) {
  test::TempDir dir;
  const std::string ids = (dir.path() / "ids.json").string();
  const std::string reply = (dir.path() / "reply.json").string();
  test::write_file(ids, R"(["m"])");
  // The reply gives model m a context_window of 0. The build refuses that with exit code 1 and
  // prints the refusal on standard output. Malformed command lines exit with 2 instead.
  test::write_file(reply, R"({"data":[{"id":"m","context_window":0}]})");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    std::string out;
  };
  const Case cases[] = {
      {"build_refused",
       {"codex-catalog", reply, ids},
       1,
       "模型的上下文容量或压缩参数格式不正确，配置尚未写入。\n"},
      {"merge_refused",
       {"codex-catalog-merge", data("table_and_unknown.expected.json"), "-", "-"},
       1,
       "模型 mystery-model 未提供上下文容量。请让中转站在模型目录中提供 context_window，或取消勾选"
       "该模型后重试；尚未修改客户端配置。\n"},
      {"build_without_ids", {"codex-catalog", reply}, 2, ""},
      {"ids_not_an_array", {"codex-catalog", "-", reply}, 2, ""},
      {"merge_missing_file",
       {"codex-catalog-merge", (dir.path() / "none").string(), "-", "-"},
       2,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = run_probe(c.args);
    EXPECT_EQ(result.exit_code, c.exit_code);
    // Exit-2 cases check only the code. What they print is not part of the contract being tested.
    if (c.exit_code != 2) {
      EXPECT_EQ(result.out, c.out);
    }
  }
}

}  // namespace
}  // namespace connector::models
