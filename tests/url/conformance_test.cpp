// The web-platform-tests URL data: urltestdata.json case by case, and the IDNA files (toascii.json,
// IdnaTestV2*.json) through "https://INPUT/x".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "json/reader.h"
#include "support/test_support.h"
#include "text/ascii.h"
#include "text/utf8.h"
#include "url/percent_encoding.h"
#include "url/url.h"

namespace connector::url {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> wpt_dir() {
  auto root = test::testdata_dir();
  if (!root || !fs::is_directory(*root / "wpt-url")) return std::nullopt;
  return *root / "wpt-url";
}

// The page's URL API takes scalar value strings, so a lone surrogate in the corpus reaches the
// parser as U+FFFD; the strict JSON reader refuses lone surrogates, hence this rewrite first.
std::string replace_lone_surrogate_escapes(std::string_view text) {
  auto surrogate_at = [&](size_t at, unsigned low, unsigned high) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return false;
    unsigned value = 0;
    for (char c : text.substr(at + 2, 4)) {
      const int digit = text::hex_digit_value(c);
      if (digit < 0) return false;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    return value >= low && value <= high;
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      out.push_back(text[i++]);
      continue;
    }
    if (surrogate_at(i, 0xD800, 0xDBFF) && surrogate_at(i + 6, 0xDC00, 0xDFFF)) {
      out.append(text.substr(i, 12));
      i += 12;
    } else if (surrogate_at(i, 0xD800, 0xDFFF)) {
      out += "\\uFFFD";
      i += 6;
    } else {
      out.append(text.substr(i, 2));
      i += 2;
    }
  }
  return out;
}

// The test objects of one corpus file (section comments, plain strings, are skipped); an empty
// list when the file is absent. A file that is there but unreadable throws, failing the test.
std::vector<json::Value> load_cases(const std::string& file) {
  std::vector<json::Value> cases;
  auto dir = wpt_dir();
  if (!dir || !fs::exists(*dir / file)) return cases;
  auto parsed = json::parse(replace_lone_surrogate_escapes(test::read_file(*dir / file)));
  if (!parsed || !parsed->is_array()) throw std::runtime_error(file + " is not a JSON array");
  for (const json::Value& entry : parsed->as_array()) {
    if (entry.is_object()) cases.push_back(entry);
  }
  return cases;
}

const std::vector<json::Value>& url_cases() {
  static const std::vector<json::Value> cases = load_cases("urltestdata.json");
  return cases;
}

std::string text_of(const json::Value& object, std::string_view key) {
  const json::Value* member = object.get(key);
  return member != nullptr && member->is_string() ? member->as_string() : std::string();
}

// The URL API's getters, which the corpus gives one by one.
// https://url.spec.whatwg.org/#urlutils-members
struct Components {
  std::string href, protocol, username, password, host, hostname, port, pathname, search, hash;
};

Components components_of(const Url& url) {
  Components c;
  c.href = serialize_url(url);
  c.protocol = url.scheme + ":";
  c.username = url.username;
  c.password = url.password;
  if (url.host) {
    c.hostname = serialize_host(*url.host);
    c.host = c.hostname;
    if (url.port) c.host += ":" + std::to_string(*url.port);
  }
  if (url.port) c.port = std::to_string(*url.port);
  c.pathname = serialize_path(url);
  if (url.query && !url.query->empty()) c.search = "?" + *url.query;
  if (url.fragment && !url.fragment->empty()) c.hash = "#" + *url.fragment;
  return c;
}

// The corpus runs in chunks of this many cases, one test each: a process per case costs more
// than the cases themselves, above all under the sanitizers. Failures name their input.
constexpr size_t CASES_PER_TEST = 25;

void check_url_case(const json::Value& test_case) {
  const std::string input = text_of(test_case, "input");
  SCOPED_TRACE("input: " + input);
  // An exact-size copy, so that the sanitizers catch a read past the end.
  const std::vector<char> bytes(input.begin(), input.end());
  const std::string_view view(bytes.data(), bytes.size());

  std::optional<Url> base;
  if (const json::Value* base_text = test_case.get("base"); base_text && base_text->is_string()) {
    SCOPED_TRACE("base: " + base_text->as_string());
    auto parsed_base = parse_url(base_text->as_string());
    ASSERT_TRUE(parsed_base.has_value()) << parsed_base.error();
    base = std::move(*parsed_base);
  }
  auto parsed = parse_url(view, base ? &*base : nullptr);

  if (const json::Value* failure = test_case.get("failure"); failure && failure->is_bool()) {
    EXPECT_FALSE(parsed.has_value()) << "parsed as " << serialize_url(*parsed);
    return;
  }
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  const Components got = components_of(*parsed);
  EXPECT_EQ(got.href, text_of(test_case, "href"));
  EXPECT_EQ(got.protocol, text_of(test_case, "protocol"));
  EXPECT_EQ(got.username, text_of(test_case, "username"));
  EXPECT_EQ(got.password, text_of(test_case, "password"));
  EXPECT_EQ(got.host, text_of(test_case, "host"));
  EXPECT_EQ(got.hostname, text_of(test_case, "hostname"));
  EXPECT_EQ(got.port, text_of(test_case, "port"));
  EXPECT_EQ(got.pathname, text_of(test_case, "pathname"));
  EXPECT_EQ(got.search, text_of(test_case, "search"));
  EXPECT_EQ(got.hash, text_of(test_case, "hash"));
  // What was serialised parses back to the same URL.
  auto reparsed = parse_url(got.href);
  ASSERT_TRUE(reparsed.has_value()) << reparsed.error();
  EXPECT_EQ(serialize_url(*reparsed), got.href);
}

class UrlTestData : public ::testing::TestWithParam<size_t> {};

TEST_P(UrlTestData, ParsesAsExpected) {
  if (url_cases().empty()) {
    GTEST_SKIP() << "wpt-url/urltestdata.json not found under the shared testdata or "
                    "CONNECTOR_TESTDATA";
  }
  const size_t first = GetParam();
  const size_t last = std::min(first + CASES_PER_TEST, url_cases().size());
  for (size_t i = first; i < last; ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    check_url_case(url_cases()[i]);
  }
}

// The first case of each chunk.
std::vector<size_t> url_chunk_starts() {
  std::vector<size_t> starts;
  for (size_t i = 0; i < url_cases().size(); i += CASES_PER_TEST) starts.push_back(i);
  if (starts.empty()) starts.push_back(0);  // one test that reports the skip
  return starts;
}

std::string url_chunk_name(const ::testing::TestParamInfo<size_t>& info) {
  auto padded = [](size_t n) {
    std::string digits = std::to_string(n);
    return std::string(4 - std::min<size_t>(4, digits.size()), '0') + digits;
  };
  const size_t last =
      std::max(info.param, std::min(info.param + CASES_PER_TEST, url_cases().size()) - 1);
  return "cases_" + padded(info.param) + "_to_" + padded(last);
}

INSTANTIATE_TEST_SUITE_P(Wpt, UrlTestData, ::testing::ValuesIn(url_chunk_starts()), url_chunk_name);

// Code points whose UTS #46 entry changed after Unicode 15.0, the version of ICU 72's IDNA data:
// an input holding one may come out differently here than in the corpus (and will not once the
// installed ICU is new enough).
struct CodePointRange {
  char32_t first, last;
  const char* change;
};
constexpr CodePointRange NEWER_IDNA_ENTRIES[] = {
    {0x04C0, 0x04C0, "CYRILLIC LETTER PALOCHKA mapped to U+04CF"},
    {0x10A0, 0x10C5, "Georgian capital letters mapped to their small forms"},
    {0x10C7, 0x10C7, "Georgian capital letter mapped to its small form"},
    {0x10CD, 0x10CD, "Georgian capital letter mapped to its small form"},
    {0x115F, 0x1160, "Hangul fillers ignored"},
    {0x17B4, 0x17B5, "Khmer inherent vowels ignored"},
    {0x180E, 0x180E, "MONGOLIAN VOWEL SEPARATOR ignored"},
    {0x1E9E, 0x1E9E, "LATIN CAPITAL LETTER SHARP S mapped to U+00DF, no longer to \"ss\""},
    {0x206A, 0x206F, "deprecated format characters ignored"},
    {0x2132, 0x2132, "TURNED CAPITAL F mapped to U+214E"},
    {0x2183, 0x2183, "ROMAN NUMERAL REVERSED ONE HUNDRED mapped to U+2184"},
    {0x3164, 0x3164, "HANGUL FILLER ignored"},
    {0xFFA0, 0xFFA0, "HALFWIDTH HANGUL FILLER ignored"},
    {0x1D173, 0x1D17A, "musical symbol format characters ignored"},
    {0x2F868, 0x2F868, "CJK compatibility ideograph now mapped"},
    {0x2F874, 0x2F874, "CJK compatibility ideograph now mapped"},
    {0x2F91F, 0x2F91F, "CJK compatibility ideograph now mapped"},
    {0x2F95F, 0x2F95F, "CJK compatibility ideograph now mapped"},
    {0x2F9BF, 0x2F9BF, "CJK compatibility ideograph now mapped"},
    {0x323B0, 0x3347F, "CJK Unified Ideographs Extension J, assigned in Unicode 17"},
};

// The change that excuses a difference for `input`, or nothing.
const char* newer_idna_entry_in(std::string_view input) {
  const std::string decoded = text::utf8_with_replacement(input);
  for (size_t i = 0; i < decoded.size();) {
    const auto lead = static_cast<unsigned char>(decoded[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      code_point = (code_point << 6) | (static_cast<unsigned char>(decoded[i + k]) & 0x3F);
    }
    for (const CodePointRange& range : NEWER_IDNA_ENTRIES) {
      if (code_point >= range.first && code_point <= range.last) return range.change;
    }
    i += length;
  }
  return nullptr;
}

class IdnaTestData : public ::testing::TestWithParam<std::string> {};

TEST_P(IdnaTestData, DomainToAsciiThroughTheParser) {
  const std::vector<json::Value> cases = load_cases(GetParam());
  if (cases.empty()) {
    GTEST_SKIP() << "wpt-url/" << GetParam()
                 << " not found under the shared testdata or CONNECTOR_TESTDATA";
  }
  size_t checked = 0;
  std::vector<std::string> excused;
  for (const json::Value& test_case : cases) {
    const std::string input = text_of(test_case, "input");
    // An empty host cannot be written as "https://INPUT/x".
    if (input.empty()) continue;
    ++checked;
    const json::Value* output = test_case.get("output");
    const std::optional<std::string> expected =
        output && output->is_string() ? std::optional("https://" + output->as_string() + "/x")
                                      : std::nullopt;
    auto parsed = parse_url("https://" + input + "/x");
    const std::optional<std::string> got =
        parsed ? std::optional(serialize_url(*parsed)) : std::nullopt;
    if (got == expected) continue;
    if (const char* change = newer_idna_entry_in(input)) {
      excused.push_back(input + " (" + change + ")");
      continue;
    }
    ADD_FAILURE() << "input: " << input << "\nexpected: " << expected.value_or("failure")
                  << "\ngot: " << got.value_or("failure");
  }
  std::string report = std::to_string(checked) + " checked, " + std::to_string(excused.size()) +
                       " differ through IDNA entries newer than the installed ICU";
  for (const std::string& line : excused) report += "\n  " + line;
  RecordProperty("excused", static_cast<int>(excused.size()));
  std::cout << report << "\n";
}

INSTANTIATE_TEST_SUITE_P(Wpt, IdnaTestData,
                         ::testing::Values("toascii.json", "IdnaTestV2.json",
                                           "IdnaTestV2-removed.json"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param.substr(0, info.param.find('.'));
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace connector::url
