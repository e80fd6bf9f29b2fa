// Host parsing and serialisation: IPv4 in its numeric forms, IPv6, domains and opaque hosts.
#include "url/host.h"

#include <gtest/gtest.h>

#include "url/idna.h"

namespace connector::url {
namespace {

// One table row: input goes to parse_host with is_opaque, and the outcome is compared with
// expected.
struct HostCase {
  const char* name;
  std::string_view input;
  bool is_opaque;
  std::string_view expected;  // serialised host, or "failure: <error>"
};

// Folds both outcomes of parse_host into one string, so a single EXPECT_EQ covers successes and
// failures. A failure becomes "failure: " plus the error text, which is why the expected values
// for bad inputs carry that prefix.
std::string parse_and_serialize(std::string_view input, bool is_opaque) {
  auto host = parse_host(input, is_opaque);
  if (!host) return "failure: " + host.error();
  return serialize_host(*host);
}

TEST(Host, ParsesEachKindAndSerialisesIt) {
  // Worked numbers for the rows below. "127.1" has two parts, so the last part fills the remaining
  // three bytes: 127·2^24 + 1 = 2130706433, the value the single-number row spells out.
  // "0x7f.0.0.01" mixes hex and octal parts that read as 127, 0, 0, 1. "4294967296" is 2^32, one
  // past the 32-bit range. In the IPv6 rows, the longest run of zero pieces is compressed, and the
  // first run wins a tie. "1.2.example" stays a domain because only a numeric last label makes a
  // host IPv4.
  const HostCase cases[] = {
      {"domain_lowercased", "EXAMPLE.Com", false, "example.com"},
      {"domain_percent_decoded", "ex%41mple.com", false, "example.com"},
      {"domain_to_punycode",
       "B\xC3\xBC"
       "cher.de",
       false, "xn--bcher-kva.de"},
      {"fullwidth_dot_separates_labels",
       "a\xEF\xBC\x8E"
       "b",
       false, "a.b"},
      {"trailing_dot_kept", "example.com.", false, "example.com."},
      {"forbidden_domain_code_point", "exa%mple", false, "failure: domain-invalid-code-point"},
      {"decoded_forbidden_code_point", "a%2Fb", false, "failure: domain-invalid-code-point"},
      {"replacement_character_refused", "a%FFb", false, "failure: domain-to-ASCII"},
      {"ignored_code_points_only", "\xC2\xAD", false, "failure: domain-to-ASCII"},
      {"bidi_rule_checked",
       "\xD9\x8A"
       "a",
       false, "failure: domain-to-ASCII"},
      {"ipv4_dotted", "192.168.0.1", false, "192.168.0.1"},
      {"ipv4_short_form", "127.1", false, "127.0.0.1"},
      {"ipv4_single_number", "2130706433", false, "127.0.0.1"},
      {"ipv4_hex_and_octal", "0x7f.0.0.01", false, "127.0.0.1"},
      {"ipv4_trailing_dot", "1.2.3.4.", false, "1.2.3.4"},
      {"ipv4_empty_hex_is_zero", "0x.0x.0x.0x", false, "0.0.0.0"},
      {"ipv4_last_part_too_big", "1.2.3.256", false, "failure: IPv4-out-of-range-part"},
      {"ipv4_above_32_bits", "4294967296", false, "failure: IPv4-out-of-range-part"},
      {"ipv4_huge_number_does_not_wrap", "18446744073709551617", false,
       "failure: IPv4-out-of-range-part"},
      {"ipv4_too_many_parts", "1.2.3.4.5", false, "failure: IPv4-too-many-parts"},
      {"ipv4_bad_octal_digit", "1.2.3.08", false, "failure: IPv4-non-numeric-part"},
      {"number_not_last_is_domain", "1.2.example", false, "1.2.example"},
      {"ipv6_loopback", "[::1]", false, "[::1]"},
      {"ipv6_compresses_longest_run", "[1:0:0:2:0:0:0:3]", false, "[1:0:0:2::3]"},
      {"ipv6_compresses_first_of_equal_runs", "[1:0:0:2:0:0:3:4]", false, "[1::2:0:0:3:4]"},
      {"ipv6_single_zero_not_compressed", "[1:2:3:4:5:6:0:8]", false, "[1:2:3:4:5:6:0:8]"},
      {"ipv6_leading_zeros_dropped", "[0001:00AB::]", false, "[1:ab::]"},
      {"ipv6_embedded_ipv4", "[::ffff:192.168.0.1]", false, "[::ffff:c0a8:1]"},
      {"ipv6_unclosed", "[::1", false, "failure: IPv6-unclosed"},
      {"ipv6_lone_bracket", "[", false, "failure: IPv6-unclosed"},
      {"ipv6_two_compressions", "[1::2::3]", false, "failure: IPv6-multiple-compression"},
      {"ipv6_too_few_pieces", "[1:2:3]", false, "failure: IPv6-too-few-pieces"},
      {"ipv6_too_many_pieces", "[1:2:3:4:5:6:7:8:9]", false, "failure: IPv6-too-many-pieces"},
      {"ipv6_single_leading_colon", "[:1]", false, "failure: IPv6-invalid-compression"},
      {"ipv6_trailing_colon", "[1:2:3:4:5:6:7:]", false, "failure: IPv6-invalid-code-point"},
      {"ipv6_ipv4_leading_zero", "[::1.2.3.04]", false, "failure: IPv4-in-IPv6-invalid-code-point"},
      {"ipv6_ipv4_too_few_parts", "[::1.2.3]", false, "failure: IPv4-in-IPv6-too-few-parts"},
      {"ipv6_ipv4_too_late", "[1:2:3:4:5:6:7:1.2.3.4]", false,
       "failure: IPv4-in-IPv6-too-many-pieces"},
      {"ipv6_in_opaque_host", "[::1]", true, "[::1]"},
      {"opaque_keeps_case_and_percent", "Ex%41mple", true, "Ex%41mple"},
      {"opaque_encodes_non_ascii", "\xC3\xA9", true, "%C3%A9"},
      {"opaque_forbidden_code_point", "a b", true, "failure: host-invalid-code-point"},
      {"opaque_numbers_stay_text", "0x7f.1", true, "0x7f.1"},
  };
  // EXPECT_EQ does not stop the loop, so every row runs even after an earlier one fails.
  // SCOPED_TRACE adds the row name to each failure message.
  for (const HostCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_and_serialize(c.input, c.is_opaque), c.expected);
  }
}

// Only the last label decides, after one trailing dot is dropped. "a.0x1F." counts as a number.
// "a.." does not, because one dot is dropped and the last label is then empty. A bare "0x" counts
// as a number, matching the empty-hex row above. "1.a" fails because its number is not last.
TEST(Host, EndsInANumber) {
  EXPECT_TRUE(ends_in_a_number("a.1"));
  EXPECT_TRUE(ends_in_a_number("a.0x"));
  EXPECT_TRUE(ends_in_a_number("a.0x1F."));
  EXPECT_FALSE(ends_in_a_number("a.0x1G"));
  EXPECT_FALSE(ends_in_a_number("1.a"));
  EXPECT_FALSE(ends_in_a_number("."));
  EXPECT_FALSE(ends_in_a_number("a.."));
}

TEST(Host, DomainToAsciiIgnoresHyphenAndLengthChecks) {
  // CheckHyphens and VerifyDnsLength are off: these labels pass, in ASCII and through ICU.
  EXPECT_EQ(domain_to_ascii("-x.ab--c.x-"), "-x.ab--c.x-");
  // The label mixes non-ASCII with a double hyphen, so it goes through Punycode, and the output
  // still carries the hyphens.
  EXPECT_EQ(domain_to_ascii("a\xE2\x80\xA0--"), "xn--a---kp0a");
  // The empty label between the two dots is kept, not refused.
  EXPECT_EQ(domain_to_ascii("x..\xC3\x9F"), "x..xn--zca");
  // 64 characters is one more than the 63-octet DNS label limit, so this row shows the length
  // check is not applied.
  EXPECT_EQ(domain_to_ascii(std::string(64, 'x') + ".\xC3\x9F"), std::string(64, 'x') + ".xn--zca");
  // Nontransitional processing keeps the sharp s and the zero width non-joiner.
  EXPECT_EQ(domain_to_ascii("fa\xC3\x9F.de"), "xn--fa-hia.de");
  // CheckJoiners: a zero width joiner with nothing to join is refused.
  EXPECT_EQ(domain_to_ascii("\xE2\x80\x8D.example"),
            std::unexpected(std::string("domain-to-ASCII")));
}

}  // namespace
}  // namespace connector::url
