// The basic URL parser, the serializer and the pathname setter.
#include "url/url.h"

#include <gtest/gtest.h>

#include <random>

namespace connector::url {
namespace {

// The href of `input` parsed against `base` (none when empty), or "failure: <error>".
std::string href_of(std::string_view input, std::string_view base = {}) {
  // The optional keeps the parsed base alive while parse_url reads it through the pointer passed
  // below.
  std::optional<Url> base_url;
  if (!base.empty()) {
    auto parsed_base = parse_url(base);
    // The distinct "base failure: " prefix lets callers tell a bad base apart from a bad input.
    if (!parsed_base) return "base failure: " + parsed_base.error();
    base_url = std::move(*parsed_base);
  }
  // A null base means relative inputs fail with missing-scheme-non-relative-URL.
  auto parsed = parse_url(input, base_url ? &*base_url : nullptr);
  if (!parsed) return "failure: " + parsed.error();
  return serialize_url(*parsed);
}

// An empty base means the input is parsed on its own. Expected holds either the href or the
// "failure: " text that href_of builds.
struct ParseCase {
  const char* name;
  std::string_view input;
  std::string_view base;
  std::string_view expected;
};

TEST(Parse, AbsoluteUrls) {
  // A worked trace of the dot-segment row: the segments b, ., c, .., .., d, %2e%2E, e go [b], [b],
  // [b,c], [b], [], [d], [], [e], giving "/e"; the encoded %2e%2E counts as "..". Port 443 is
  // dropped as the default for https, and 08443 loses its leading zero. In "sc:/.//x" the "/."
  // marker keeps the path "//x" from reading back as a host.
  const ParseCase cases[] = {
      {"scheme_and_host_lowercased", "HTTPS://Example.COM", "", "https://example.com/"},
      {"surrounding_controls_and_spaces_removed", "\x01 https://a/b \x1f", "", "https://a/b"},
      {"tabs_and_newlines_removed_anywhere", "ht\ttp://a\n.b/c\rd", "", "http://a.b/cd"},
      {"default_port_dropped", "https://a:443/", "", "https://a/"},
      {"other_port_kept", "https://a:08443", "", "https://a:8443/"},
      {"empty_port_ignored", "http://a:/x", "", "http://a/x"},
      {"port_out_of_range", "http://a:65536", "", "failure: port-out-of-range"},
      {"port_not_a_number", "http://a:8o", "", "failure: port-invalid"},
      {"empty_host", "https://", "", "failure: host-missing"},
      {"empty_host_after_credentials", "https://user@/x", "", "failure: host-missing"},
      {"no_scheme_no_base", "example.com/x", "", "failure: missing-scheme-non-relative-URL"},
      {"backslashes_in_special_urls", "https:\\\\a\\b\\c", "", "https://a/b/c"},
      {"missing_slashes_tolerated", "https:a/b", "", "https://a/b"},
      {"dot_segments_resolved", "https://a/b/./c/../../d/%2e%2E/e", "", "https://a/e"},
      {"double_dot_at_root_stays_at_root", "https://a/../../x", "", "https://a/x"},
      {"trailing_double_dot_leaves_slash", "https://a/b/c/..", "", "https://a/b/"},
      {"path_encoding", "https://a/ \"<>`{}^|?x", "", "https://a/%20%22%3C%3E%60%7B%7D%5E|?x"},
      {"special_query_encodes_quote", "https://a/?'\" x", "", "https://a/?%27%22%20x"},
      {"other_query_keeps_quote", "sc://a/?'\" x", "", "sc://a/?'%22%20x"},
      {"fragment_encoding", "https://a/#`x y", "", "https://a/#%60x%20y"},
      {"empty_query_and_fragment_kept", "https://a/?#", "", "https://a/?#"},
      {"credentials_encoded", "https://us er:p@ss:w@a/", "", "https://us%20er:p%40ss%3Aw@a/"},
      {"empty_password_dropped", "https://user:@a/", "", "https://user@a/"},
      {"password_without_user", "https://:pw@a/", "", "https://:pw@a/"},
      {"non_ascii_path_encoded", "https://a/\xC3\xA9", "", "https://a/%C3%A9"},
      {"invalid_utf8_read_as_replacement", "https://a/\xFF", "", "https://a/%EF%BF%BD"},
      {"ipv6_host", "http://[0:0::1]:8080/", "", "http://[::1]:8080/"},
      {"opaque_path", "mailto:Someone@Example.com", "", "mailto:Someone@Example.com"},
      {"opaque_path_space_before_query", "sc:a  ?q", "", "sc:a %20?q"},
      {"non_special_opaque_host", "sc://H%C3%A9/x", "", "sc://H%C3%A9/x"},
      {"non_special_empty_host", "sc:///x", "", "sc:///x"},
      {"non_special_path_needs_dot_marker", "sc:/.//x", "", "sc:/.//x"},
      {"file_localhost_becomes_empty", "file://localhost/x", "", "file:///x"},
      {"file_drive_letter_normalised", "file:c|/x", "", "file:///c:/x"},
      {"file_drive_letter_as_host", "file://C|/x", "", "file:///C:/x"},
      {"file_drive_letter_survives_double_dot", "file:///C:/../..", "", "file:///C:/"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(href_of(c.input, c.base), c.expected);
  }
}

TEST(Parse, RelativeUrls) {
  const ParseCase cases[] = {
      {"sibling", "c", "https://a/b/x", "https://a/b/c"},
      {"parent", "../c", "https://a/b/x", "https://a/c"},
      {"absolute_path", "/c?q", "https://a/b/x?old#f", "https://a/c?q"},
      {"query_only_keeps_path", "?q", "https://a/b/x?old", "https://a/b/x?q"},
      {"fragment_only_keeps_query", "#f", "https://a/b/x?old", "https://a/b/x?old#f"},
      {"empty_drops_fragment", "", "https://a/b/x?q#f", "https://a/b/x?q"},
      {"scheme_relative", "//other:81/p", "https://a/b", "https://other:81/p"},
      {"same_special_scheme_without_slashes", "https:c", "https://a/b/x", "https://a/b/c"},
      {"backslash_as_slash", "\\c", "https://a/b/x", "https://a/c"},
      {"credentials_and_port_inherited", "c", "https://u:p@a:81/b/x", "https://u:p@a:81/b/c"},
      {"fragment_against_opaque_path", "#f", "mailto:x", "mailto:x#f"},
      {"path_against_opaque_path", "y", "mailto:x", "failure: missing-scheme-non-relative-URL"},
      {"file_keeps_drive_letter", "/y", "file:///C:/x", "file:///C:/y"},
      {"file_drive_letter_replaces_path", "D|/y", "file:///C:/x/z", "file:///D:/y"},
      {"drive_letter_alone_is_a_scheme", "D:/y", "file:///C:/x/z", "d:/y"},
      {"file_host_inherited", "y", "file://h/x/z", "file://h/x/y"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(href_of(c.input, c.base), c.expected);
  }
}

// Checks the stored record, not just the href. The host is kept lowercased as a Domain, the port
// as a number, and the path as segments without slashes. The query and fragment are kept without
// their leading ? and #.
TEST(Parse, RecordFields) {
  auto url = parse_url("https://u:p@Example.com:8443/a/b?q=1#top");
  ASSERT_TRUE(url.has_value()) << url.error();
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "u");
  EXPECT_EQ(url->password, "p");
  EXPECT_EQ(url->host, Host(Domain{"example.com"}));
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(
      url->path,
      (std::variant<std::vector<std::string>, OpaquePath>(std::vector<std::string>{"a", "b"})));
  EXPECT_EQ(url->query, "q=1");
  EXPECT_EQ(url->fragment, "top");
  EXPECT_EQ(serialize_path(*url), "/a/b");
  // With exclude_fragment set, serialisation stops before the "#top" part.
  EXPECT_EQ(serialize_url(*url, /*exclude_fragment=*/true), "https://u:p@example.com:8443/a/b?q=1");
  EXPECT_TRUE(is_special(*url));
  EXPECT_TRUE(includes_credentials(*url));
  EXPECT_FALSE(has_opaque_path(*url));
}

// Each host kind maps to its own Host alternative. "127.1" becomes 0x7F000001, and a non-special
// scheme keeps its host's case as an OpaqueHost. "sc:/x" has no authority at all, so host is an
// empty optional rather than EmptyHost.
TEST(Parse, HostKinds) {
  auto ipv4 = parse_url("http://127.1/");
  ASSERT_TRUE(ipv4.has_value());
  EXPECT_EQ(ipv4->host, Host(Ipv4Address{0x7F000001}));
  auto opaque = parse_url("sc://Host/");
  ASSERT_TRUE(opaque.has_value());
  EXPECT_EQ(opaque->host, Host(OpaqueHost{"Host"}));
  auto file = parse_url("file:///x");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->host, Host(EmptyHost{}));
  auto empty = parse_url("sc:///x");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->host, Host(EmptyHost{}));
  auto no_host = parse_url("sc:/x");
  ASSERT_TRUE(no_host.has_value());
  EXPECT_FALSE(no_host->host.has_value());
}

// Only the path is replaced; scheme, host, query and fragment stay as parsed.
TEST(SetPathname, ReplacesThePathOnly) {
  struct Case {
    const char* name;
    std::string_view url;
    std::string_view value;
    std::string_view expected;
  };
  // "?" and "#" in the value are encoded because set_pathname never starts a query or fragment. An
  // opaque path like mailto:x is left unchanged. "//y" on a host-less non-special URL gets "/." so
  // it does not read back as a host.
  const Case cases[] = {
      {"empty_gives_root", "https://a/b/c?q#f", "", "https://a/?q#f"},
      {"relative_text_gets_leading_slash", "https://a/b", "x/y", "https://a/x/y"},
      {"dot_segments_resolved", "https://a/b", "/x/../y/./z", "https://a/y/z"},
      {"question_mark_and_hash_encoded", "https://a/b", "/x?y#z", "https://a/x%3Fy%23z"},
      {"surrounding_spaces_kept_and_encoded", "https://a/b", " x ", "https://a/%20x%20"},
      {"tabs_and_newlines_removed", "https://a/b", "/x\t\ny", "https://a/xy"},
      {"backslash_is_slash_in_special_urls", "https://a/b", "\\x\\y", "https://a/x/y"},
      {"trailing_slash_kept", "https://a/b", "/x/", "https://a/x/"},
      {"opaque_path_untouched", "mailto:x", "/y", "mailto:x"},
      {"non_special_without_host", "sc:/x", "", "sc:/"},
      {"non_special_double_slash_gets_dot_marker", "sc:/x", "//y", "sc:/.//y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto url = parse_url(c.url);
    // ASSERT ends the test if a row's URL fails to parse, before set_pathname would use an empty
    // result.
    ASSERT_TRUE(url.has_value()) << url.error();
    set_pathname(*url, c.value);
    EXPECT_EQ(serialize_url(*url), c.expected);
  }
}

// Random texts over the characters the parser treats specially: nothing crashes or reads out of
// bounds (the sanitizer run checks that), and a serialised URL parses back to itself.
TEST(Parse, SerialisedUrlsParseBackToThemselves) {
  // These fragments are the characters and tokens the parser branches on: scheme prefixes, slashes
  // of both kinds, brackets, dots, escapes, drive letters, ports and invalid bytes.
  static constexpr std::string_view PIECES[] = {
      "http:", "https:", "file:",     "sc:", "mailto:", "/",   "//",  "\\", "%2E%2e", ":",
      "@",     "?",      "#",         "[",   "]",       "::1", "1.2", ".",  "..",     "%2e",
      "%",     "%41",    "a",         "B",   "C|",      "c:",  " ",   "\t", "0x1",    "\xC3\xA9",
      "\xFF",  "xn--a",  "localhost", "255", "99999",   "'",   "\"",  "^",  "|"};
  const std::string_view bases[] = {"", "https://h/a/b?q#f", "file:///C:/x", "sc://h/p", "sc:o"};
  // A fixed seed makes every run produce the same inputs, so a failure can be reproduced.
  std::mt19937 random(20240601);
  for (int i = 0; i < 20000; ++i) {
    std::string input;
    const int pieces = std::uniform_int_distribution<int>(1, 12)(random);
    for (int k = 0; k < pieces; ++k) {
      input += PIECES[std::uniform_int_distribution<size_t>(0, std::size(PIECES) - 1)(random)];
    }
    // Bases are taken in turn by index, so each of the five serves every fifth input; the empty
    // one means no base.
    const std::string_view base = bases[static_cast<size_t>(i) % std::size(bases)];
    const std::string href = href_of(input, base);
    // Inputs the parser refuses have no href to round-trip, so they are skipped.
    if (href.starts_with("failure") || href.starts_with("base failure")) continue;
    SCOPED_TRACE("input: " + input + "\nbase: " + std::string(base));
    // The href is reparsed with no base because it carries its own scheme. It must come back byte
    // for byte, which shows the serialiser's output reads back to the same record.
    EXPECT_EQ(href_of(href), href);
  }
}

}  // namespace
}  // namespace connector::url
