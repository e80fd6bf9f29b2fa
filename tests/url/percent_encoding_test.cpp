// Percent-encoding sets and the UTF-8 decoder the parser uses for hosts and invalid input.
#include "url/percent_encoding.h"

#include <gtest/gtest.h>

namespace connector::url {
namespace {

// Each row feeds a set only the characters where it differs. For example, QUERY leaves ' as it is
// while SPECIAL_QUERY turns it into %27. Escapes always use uppercase hex digits.
TEST(PercentEncoding, EachSetAddsItsOwnCodePoints) {
  struct Case {
    const char* name;
    EncodeSet set;
    std::string_view input;
    std::string_view expected;
  };
  const Case cases[] = {
      {"c0_control_keeps_printable_ascii", EncodeSet::C0_CONTROL, "a b\"#<>?`{}|%",
       "a b\"#<>?`{}|%"},
      {"c0_control_encodes_controls_and_delete", EncodeSet::C0_CONTROL, "\x01\x1f\x7f",
       "%01%1F%7F"},
      {"non_ascii_bytes_always_encoded", EncodeSet::C0_CONTROL, "\xC3\xA9", "%C3%A9"},
      {"fragment", EncodeSet::FRAGMENT, " \"<>`#?{}", "%20%22%3C%3E%60#?{}"},
      {"query_keeps_quote", EncodeSet::QUERY, " \"#<>'?", "%20%22%23%3C%3E'?"},
      {"special_query_encodes_quote", EncodeSet::SPECIAL_QUERY, "'?", "%27?"},
      {"path", EncodeSet::PATH, "?^`{}|/:", "%3F%5E%60%7B%7D|/:"},
      {"userinfo", EncodeSet::USERINFO, "/:;=@[\\]^|$&+,", "%2F%3A%3B%3D%40%5B%5C%5D%5E%7C$&+,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_percent_encode(c.input, c.set), c.expected);
  }
}

// Only a % followed by two hex digits of either case becomes a byte, so "%2e" gives ".". "%zz", a
// lone "%" and a "%4" at the end are copied unchanged. Decoded bytes are returned raw.
TEST(PercentEncoding, DecodeLeavesIncompleteEscapesAlone) {
  EXPECT_EQ(percent_decode("%41%2e%zz%4"), "A.%zz%4");
  EXPECT_EQ(percent_decode("%"), "%");
  EXPECT_EQ(percent_decode("a%C3%A9"), "a\xC3\xA9");
}

}  // namespace
}  // namespace connector::url
