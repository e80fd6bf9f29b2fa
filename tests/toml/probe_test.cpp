// The format probe's TOML subcommands, as conformance runners and differential tests call them.
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "toml/parser.h"
#include "toml/tagged_json.h"

namespace connector::toml {
namespace {

using connector::test::run_process;

// Runs the format probe as a child process with TOML on standard input and checks its exit code
// and output. toml-decode must print tagged JSON that compare_tagged accepts; for example, the hex
// integer comes back as decimal 16 and the offset date-time comes back shifted to UTC. A refused
// document must exit with 1 and print its error with a byte offset. toml-roundtrip must echo the
// input unchanged.
TEST(TomlProbe, DecodePrintsTaggedJson) {
  const std::string input =
      "a = 0x10\nb.c = [1.5, 'x', true]\nd = 1979-05-27T07:32:00-08:00\n[[t]]\ne = {f = "
      "\"\\n\\u0001\"}\n";
  auto result = run_process({CONNECTOR_FORMAT_PROBE, "toml-decode"}, input);
  ASSERT_EQ(result.exit_code, 0) << result.out;
  auto actual = test::read_json(result.out);
  ASSERT_TRUE(actual) << result.out;
  auto expected = test::read_json(R"({
    "a": {"type": "integer", "value": "16"},
    "b": {"c": [{"type": "float", "value": "1.5"}, {"type": "string", "value": "x"},
                {"type": "bool", "value": "true"}]},
    "d": {"type": "datetime", "value": "1979-05-27T15:32:00Z"},
    "t": [{"e": {"f": {"type": "string", "value": "\n\u0001"}}}]
  })");
  ASSERT_TRUE(expected);
  EXPECT_EQ(test::compare_tagged(*expected, *actual), "");
}

TEST(TomlProbe, RefusedInputExitsWithOne) {
  auto result = run_process({CONNECTOR_FORMAT_PROBE, "toml-decode"}, "a = 1\na = 2\n");
  EXPECT_EQ(result.exit_code, 1);
  // The second a is at byte 6, just after the six bytes of the first line.
  EXPECT_EQ(result.out, "duplicate key a (at byte 6)\n");
  result = run_process({CONNECTOR_FORMAT_PROBE, "toml-roundtrip"}, "[a\n");
  EXPECT_EQ(result.exit_code, 1);
}

TEST(TomlProbe, RoundtripRendersTheDocumentBack) {
  // CRLF line ends, a comment line and the spacing before a trailing comment must all survive byte
  // for byte.
  const std::string input = "# c\r\na = 'x'  # y\r\n[t]\r\n";
  auto result = run_process({CONNECTOR_FORMAT_PROBE, "toml-roundtrip"}, input);
  ASSERT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, input);
}

}  // namespace
}  // namespace connector::toml
