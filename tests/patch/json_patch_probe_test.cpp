// The format probe's json-patch subcommand: PATCH files with every list and key test.
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace connector::patch {
namespace {

// One run of the probe: the PATCH file text, the document fed on standard input, and the exit code
// and standard output expected.
struct ProbeCase {
  const char* name;
  const char* patch;
  const char* input;
  int exit_code;
  const char* output;
};

// Exit code 0 means the patched document was printed, 1 a refusal to write through a
// non-container, and 2 a malformed PATCH file. every_list also shows the input's CRLF line ends
// and tab indent carried into the output. An object emptied by a match removal is printed as {}.
TEST(JsonPatchProbeTest, AppliesPatchFiles) {
  const ProbeCase cases[] = {
      {"every_list",
       R"({"match_removals": [[["env"], {"prefix": "ANTHROPIC_"}], [[], {"names": ["x", "y"]}], [["o"], "*"]],
           "removals": [["gone"]], "sets": [[["env", "ANTHROPIC_MODEL"], "opus"]],
           "set_if_absent": [[["n"], 1]], "remove_if_equal": [[["r"], [1, "a"]]]})",
       "{\r\n\t\"x\": 1, \"gone\": 2, \"r\": \"a\", \"o\": {\"p\": 1},\r\n"
       "\t\"env\": {\"ANTHROPIC_A\": \"1\", \"B\": 2, \"ANTHROPIC_MODEL\": \"h\"}\r\n}\r\n",
       0,
       "{\r\n\t\"o\": {},\r\n\t\"env\": {\r\n\t\t\"B\": 2,\r\n\t\t\"ANTHROPIC_MODEL\": "
       "\"opus\"\r\n\t},\r\n\t\"n\": 1\r\n}\r\n"},
      {"refusal", R"({"sets": [[["env", "A"], 1]]})", R"({"env": []})", 1,
       "<stdin> 里的 env 不是对象，为避免覆盖你的配置，没有写入\n"},
      {"unknown_list", R"({"set": []})", "{}", 2, "PATCH: unknown list set\n"},
      {"bad_key_test", R"({"match_removals": [[[], {"suffix": "x"}]]})", "{}", 2,
       "a key test is \"*\", {\"prefix\": \"X\"} or {\"names\": [...]}\n"},
      {"root_path", R"({"removals": [[]]})", "{}", 2, "PATCH paths must name a key\n"},
  };
  // Each case writes its own PATCH file, named after the case, into one temporary directory.
  test::TempDir dir;
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto patch_file = dir.path() / (std::string(c.name) + ".json");
    test::write_file(patch_file, c.patch);
    // The document goes in on standard input, which is why the refusal message names <stdin>
    // instead of a file.
    const test::ProcessResult result =
        test::run_process({CONNECTOR_FORMAT_PROBE, "json-patch", patch_file.string()}, c.input);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(result.out, c.output);
  }
}

}  // namespace
}  // namespace connector::patch
