// Differential test against Microsoft's jsonc-parser, the parser VS Code reads its settings with,
// run by node under VS Code's options for settings. On every text that both accept, the values
// must agree; texts that only one accepts must be listed below with the reason.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "json/reader.h"
#include "json/writer.h"
#include "jsonc/parser.h"
#include "support/test_support.h"

namespace connector::jsonc {
namespace {

namespace fs = std::filesystem;

// CONNECTOR_SOURCE_DIR comes from the build. The folder holds the npm project with jsonc-parser
// and the parse.js driver.
const fs::path NODE_PROJECT = fs::path(CONNECTOR_SOURCE_DIR) / "tests" / "jsonc" / "node";

// name becomes the file name after an "inline-" prefix; that prefixed name is the key
// KNOWN_DIFFERENCES uses.
struct InlineText {
  const char* name;
  std::string_view text;
};

// The texts mix inputs both parsers should accept with relaxed syntax only some parsers take. Each
// text not listed in KNOWN_DIFFERENCES must get the same accept or refuse verdict from both sides.
const InlineText INLINE_TEXTS[] = {
    {"comments_everywhere", "// a\n{ /* b */ \"k\" // c\n: 1 /* d */, \"l\": [ // e\n2, ], } // f"},
    {"trailing_commas", R"({"a": [1, 2,], "b": {"c": null,},})"},
    {"only_a_comment", "// only\n"},
    {"only_a_block_comment", "/* only */"},
    {"empty_text", ""},
    {"white_space_only", " \r\n\t"},
    {"crlf", "{\r\n  \"a\": 1, // x\r\n  \"b\": [true]\r\n}\r\n"},
    {"duplicate_names", R"({"a": 1, "b": 2, "a": 3})"},
    {"escapes", R"(["\u00e9\ud83d\ude00\n\/\"\\\b\f\r\t"])"},
    {"numbers", "[0, -0, 1.5, -2e3, 1E2, 1e-400, 123456789012345678901234567890, 0.1]"},
    {"single_quotes", "{'a': 1}"},
    {"single_quoted_value", "{\"a\": 'b'}"},
    {"unquoted_name", "{a: 1}"},
    {"hexadecimal_number", "[0x10]"},
    {"leading_plus", "[+1]"},
    {"leading_decimal_point", "[.5]"},
    {"nan", "[NaN]"},
    {"infinity", "[Infinity]"},
    {"missing_comma_array", "[1 2]"},
    {"missing_comma_object", "{\"a\": 1\n\"b\": 2}"},
    {"double_comma", "[1,,2]"},
    {"lone_comma", "[,]"},
    {"unterminated_comment", "{} /* open"},
    {"single_slash", "{} /"},
    {"byte_order_mark", "\xEF\xBB\xBF{}"},
    {"no_break_space",
     "{\"a\":\xC2\xA0"
     "1}"},
    {"line_break_in_string", "[\"a\nb\"]"},
    {"two_values", "{} []"},
    {"scalar_root", "\"s\""},
    {"lone_surrogate", R"(["\ud800"])"},
    {"number_out_of_range", "[1e400]"},
};

// Texts where the two parsers part, and why. Our reader refuses each of them.
const std::map<std::string, std::string, std::less<>> KNOWN_DIFFERENCES = {
    {"inline-lone_surrogate", "a string value in UTF-8 cannot hold a lone surrogate"},
    {"inline-number_out_of_range", "infinite numbers are refused, not read as Infinity"},
    {"suite-i_number_huge_exp.json", "number out of range"},
    {"suite-i_number_neg_int_huge_exp.json", "number out of range"},
    {"suite-i_number_pos_double_huge_exp.json", "number out of range"},
    {"suite-i_number_real_neg_overflow.json", "number out of range"},
    {"suite-i_number_real_pos_overflow.json", "number out of range"},
    {"suite-i_object_key_lone_2nd_surrogate.json", "lone surrogate"},
    {"suite-i_string_1st_surrogate_but_2nd_missing.json", "lone surrogate"},
    {"suite-i_string_1st_valid_surrogate_2nd_invalid.json", "lone surrogate"},
    {"suite-i_string_incomplete_surrogate_and_escape_valid.json", "lone surrogate"},
    {"suite-i_string_incomplete_surrogate_pair.json", "lone surrogate"},
    {"suite-i_string_incomplete_surrogates_escape_valid.json", "lone surrogate"},
    {"suite-i_string_invalid_lonely_surrogate.json", "lone surrogate"},
    {"suite-i_string_invalid_surrogate.json", "lone surrogate"},
    {"suite-i_string_inverted_surrogates_U+1D11E.json", "lone surrogate"},
    {"suite-i_string_lone_second_surrogate.json", "lone surrogate"},
    // node decodes invalid UTF-8 to U+FFFD before parsing; the file reader refuses such files.
    {"suite-i_string_UTF-8_invalid_sequence.json", "invalid UTF-8"},
    {"suite-i_string_UTF8_surrogate_U+D800.json", "invalid UTF-8"},
    {"suite-i_string_invalid_utf-8.json", "invalid UTF-8"},
    {"suite-i_string_iso_latin_1.json", "invalid UTF-8"},
    {"suite-i_string_lone_utf8_continuation_byte.json", "invalid UTF-8"},
    {"suite-i_string_not_in_unicode_range.json", "invalid UTF-8"},
    {"suite-i_string_overlong_sequence_2_bytes.json", "invalid UTF-8"},
    {"suite-i_string_overlong_sequence_6_bytes.json", "invalid UTF-8"},
    {"suite-i_string_overlong_sequence_6_bytes_null.json", "invalid UTF-8"},
    {"suite-i_string_truncated-utf-8.json", "invalid UTF-8"},
    {"suite-n_object_lone_continuation_byte_in_key_and_trailing_comma.json", "invalid UTF-8"},
    {"suite-i_structure_500_nested_arrays.json", "nesting deeper than the limit"},
};

// Numbers compare as doubles (node has no integers); objects by members, whatever their order
// (JavaScript puts integer-like names first).
bool same_value(const json::Value& a, const json::Value& b) {
  // Integers are widened to double before comparing. 18446744073709551615 then rounds to the same
  // double node computes, and integer and double kinds compare equal by value.
  if (a.is_number() && b.is_number()) {
    auto as_double = [](const json::Value& v) {
      switch (v.kind()) {
        case json::Kind::UNSIGNED:
          return static_cast<double>(v.as_unsigned());
        case json::Kind::SIGNED:
          return static_cast<double>(v.as_signed());
        default:
          return v.as_double();
      }
    };
    return as_double(a) == as_double(b);
  }
  // Past the number case, the kinds must match, so for example a string never equals a number.
  if (a.kind() != b.kind()) return false;
  if (a.is_array()) {
    const auto& x = a.as_array();
    const auto& y = b.as_array();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (!same_value(x[i], y[i])) return false;
    }
    return true;
  }
  // Equal sizes plus every key of x being found in y with an equal value makes the comparison
  // independent of member order.
  if (a.is_object()) {
    const auto& x = a.as_object();
    const auto& y = b.as_object();
    if (x.size() != y.size()) return false;
    for (const auto& [key, value] : x) {
      const json::Value* other = y.find(key);
      if (!other || !same_value(value, *other)) return false;
    }
    return true;
  }
  // The remaining kinds (strings, booleans and null) fall back to operator==.
  return a == b;
}

// What `format_probe jsonc-parse` answers for a text. The inline texts and the real settings go
// through the probe itself; JSONTestSuite's three hundred texts take the probe's own calls in this
// process, since starting a sanitized probe for each would take minutes.
test::ProcessResult parse_like_the_probe(const std::string& name, const std::string& text) {
  // Names without the "suite-" prefix run the probe binary, with the text on stdin and
  // "jsonc-parse" as its argument.
  if (!name.starts_with("suite-"))
    return test::run_process({CONNECTOR_FORMAT_PROBE, "jsonc-parse"}, text);
  // The in-process branch copies the probe's output format: exit 0 with a compact value and
  // newline, exit 0 with no output for a text with no value, or exit 1 with the message line.
  test::ProcessResult result;
  auto value = parse_value(text);
  result.exit_code = value ? 0 : 1;
  if (!value) {
    result.out = value.error().message() + "\n";
  } else if (*value) {
    result.out = json::to_compact(**value) + "\n";
  }
  return result;
}

TEST(JsoncReference, AgreesWithVsCodesParser) {
  // The npm dependencies are installed outside the build, so their absence skips the test rather
  // than failing it.
  if (!fs::is_directory(NODE_PROJECT / "node_modules" / "jsonc-parser")) {
    GTEST_SKIP()
        << "jsonc-parser is not installed: run `npm ci` in tests/jsonc/node (scripts/setup does)";
  }
  if (test::run_process({"/usr/bin/env", "node", "--version"}, "").exit_code != 0) {
    GTEST_SKIP() << "node is not installed";
  }

  // Every text becomes a file in one folder, so node starts once for all of them. The prefixes
  // "inline-", "suite-" and "real-" keep names distinct and drive parse_like_the_probe.
  test::TempDir dir;
  for (const auto& t : INLINE_TEXTS)
    test::write_file(dir.path() / ("inline-" + std::string(t.name)), t.text);
  if (auto data = test::testdata_dir()) {
    auto copy_folder = [&](const fs::path& folder, const std::string& prefix) {
      if (!fs::is_directory(folder)) return;
      for (const auto& entry : fs::directory_iterator(folder)) {
        // Only .json files are copied, so other files in the testdata folders never reach either
        // parser.
        if (entry.path().extension() != ".json") continue;
        test::write_file(dir.path() / (prefix + entry.path().filename().string()),
                         test::read_file(entry.path()));
      }
    };
    copy_folder(*data / "json-test-suite" / "test_parsing", "suite-");
    copy_folder(*data / "real-configs" / "vscode-settings", "real-");
  }

  // parse.js writes one JSON record per file, with name, ok and value fields; the last argument is
  // the run's time limit.
  auto node = test::run_process(
      {"/usr/bin/env", "node", (NODE_PROJECT / "parse.js").string(), dir.path().string()}, "",
      120000);
  ASSERT_EQ(node.exit_code, 0) << node.err;

  std::set<std::string> seen;
  std::istringstream lines(node.out);
  std::string line;
  while (std::getline(lines, line)) {
    // A line whose value holds a lone surrogate is no JSON our reader takes: take the name alone.
    auto record = json::parse(line);
    std::string name;
    bool reference_ok = false;
    const json::Value* reference_value = nullptr;
    if (record) {
      name = record->get("name")->as_string();
      reference_ok = record->get("ok")->as_bool();
      // get returns null when the record has no "value" member, which means the reference accepted
      // the text with no value.
      reference_value = record->get("value");
    } else {
      auto start = line.find("\"name\":\"") + 8;
      name = line.substr(start, line.find('"', start) - start);
      reference_ok = line.find("\"ok\":true") != std::string::npos;
    }
    SCOPED_TRACE(name);
    seen.insert(name);

    // The probe reads the same file node read, so both sides see identical bytes.
    auto probe = parse_like_the_probe(name, test::read_file(dir.path() / name));
    // Any other exit code, such as a crash or sanitizer abort, fails outright rather than counting
    // as a refusal.
    ASSERT_TRUE(probe.exit_code == 0 || probe.exit_code == 1) << probe.out << probe.err;
    bool ours_ok = probe.exit_code == 0;

    auto known = KNOWN_DIFFERENCES.find(name);
    // A listed name must be accepted by the reference and refused by us. The comparison is then
    // skipped, since the verdicts are known to differ.
    if (known != KNOWN_DIFFERENCES.end()) {
      EXPECT_TRUE(reference_ok && !ours_ok)
          << "listed as a difference (" << known->second << ") but both "
          << (ours_ok ? "accept" : "refuse") << ": " << probe.out;
      continue;
    }
    ASSERT_EQ(ours_ok, reference_ok) << "ours: " << probe.out << "reference: " << line;
    if (!ours_ok) continue;
    // With no reference value, our probe must print nothing, as for empty or comment-only texts.
    if (!reference_value) {
      EXPECT_EQ(probe.out, "") << "the reference sees no value";
      continue;
    }
    // The probe's compact output is read back with the strict reader, so same_value compares two
    // json::Value trees.
    auto ours = json::parse(probe.out);
    ASSERT_TRUE(ours) << probe.out;
    EXPECT_TRUE(same_value(*ours, *reference_value))
        << "ours: " << probe.out << "reference: " << line;
  }
  // Every file in the folder must have a record from node, which catches parse.js skipping or
  // failing silently on a file.
  EXPECT_EQ(seen.size(),
            static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.path()), {})));
  for (const auto& [name, reason] : KNOWN_DIFFERENCES) {
    // Only inline entries must be seen, because the suite and real files exist only when the
    // shared testdata is present.
    if (name.starts_with("inline-")) {
      EXPECT_TRUE(seen.contains(name)) << name;
    }
  }
}

}  // namespace
}  // namespace connector::jsonc
