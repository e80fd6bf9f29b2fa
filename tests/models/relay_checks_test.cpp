// The API key check and the relay base address normalisation, with their exact messages.
#include "models/relay_checks.h"

#include <gtest/gtest.h>

namespace connector::models {
namespace {

// Error results are compared against these exact texts, and each refusing case names the one
// message it must produce, which pins the order in which the checks run.
constexpr std::string_view KEY_MESSAGE = "请粘贴完整的 API 密钥，密钥中不能包含空格或换行。";
constexpr std::string_view FORMAT_MESSAGE = "API 地址格式不正确，请填写完整的 https:// 地址。";
constexpr std::string_view SCHEME_MESSAGE = "API 地址需要使用 HTTPS；本机调试地址可以使用 HTTP。";
constexpr std::string_view PARTS_MESSAGE = "API 地址不能包含账号、密码、查询参数或锚点。";
constexpr std::string_view ENDPOINT_MESSAGE =
    "请填写 API 基础地址，不要包含 /responses 或 /messages 等接口路径。";

// The cleaned value, or "error: <message>".
template <typename Result>
std::string outcome(const Result& result) {
  // This folds success and failure into one string, so a single EXPECT_EQ compares either kind of
  // result.
  return result ? *result : "error: " + result.error();
}

// This builds the text that outcome produces for a refusal.
std::string error(std::string_view message) { return "error: " + std::string(message); }

// Both ends are trimmed of ASCII and Unicode white space, including U+3000, U+00A0, U+2028 and
// U+0085. The key is refused if it is then empty, holds inner white space or a control character
// (NUL, DEL, C1), is not valid UTF-8, or is longer than the limit. NUL is not trimmed, so a
// leading NUL stays and causes a refusal.
TEST(CheckApiKey, TrimsAndRefuses) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  // The limit is 4096 bytes, counted after trimming and in bytes, not characters. For example,
  // 4095 'k' plus "é" (two bytes in UTF-8) is 4097 bytes and is refused.
  const std::string max_key(4096, 'k');
  const Case cases[] = {
      {"plain_key", "sk-abc123", "sk-abc123"},
      {"surrounding_white_space_trimmed", " \t\r\nsk-abc\n\r ", "sk-abc"},
      {"unicode_white_space_trimmed", "\u3000\u00A0sk-abc\u2028\u0085", "sk-abc"},
      {"non_ascii_letters_kept", "密钥-é", "密钥-é"},
      {"exactly_the_limit", max_key, max_key},
      {"limit_counted_after_trimming", "  " + max_key + "  ", max_key},
      {"one_byte_over_the_limit", max_key + "k", error(KEY_MESSAGE)},
      {"multi_byte_over_the_limit", std::string(4095, 'k') + "é", error(KEY_MESSAGE)},
      {"empty", "", error(KEY_MESSAGE)},
      {"white_space_only", " \t\u3000\n", error(KEY_MESSAGE)},
      {"inner_space", "sk abc", error(KEY_MESSAGE)},
      {"inner_no_break_space", "sk\u00A0abc", error(KEY_MESSAGE)},
      {"inner_ideographic_space", "sk\u3000abc", error(KEY_MESSAGE)},
      {"inner_line_break", "sk\nabc", error(KEY_MESSAGE)},
      {"inner_next_line", "sk\u0085abc", error(KEY_MESSAGE)},
      {"inner_nul", std::string("sk\0abc", 6), error(KEY_MESSAGE)},
      {"inner_delete",
       "sk\x7F"
       "abc",
       error(KEY_MESSAGE)},
      {"inner_c1_control", "sk\u009Fabc", error(KEY_MESSAGE)},
      {"leading_nul_is_not_trimmed", std::string("\0sk", 3), error(KEY_MESSAGE)},
      {"invalid_utf8", "sk\xFF", error(KEY_MESSAGE)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(check_api_key(c.input)), c.expected);
  }
}

TEST(NormalizeBaseUrl, NormalisesAndRefuses) {
  struct Case {
    const char* name;
    std::string_view input;
    std::string expected;
  };
  // An endpoint name is refused only at the end of the given path, so "/messages/v1" passes and
  // becomes "/messages" once v1 is cut, while "/v1/messages" is refused. Without "//",
  // "relay.example:8443" parses as a URL whose scheme is "relay.example", so it fails the scheme
  // check rather than the format check. "relay.example/v1" has no colon and therefore no scheme,
  // so it fails the format check.
  const Case cases[] = {
      {"plain_https", "https://relay.example", "https://relay.example"},
      {"surrounding_white_space", " \u3000https://relay.example/\n", "https://relay.example"},
      {"host_lowercased", "https://Relay.EXAMPLE", "https://relay.example"},
      {"idn_host_to_punycode", "https://中转.example", "https://xn--fiqq40n.example"},
      {"default_port_dropped", "https://relay.example:443/api", "https://relay.example/api"},
      {"other_port_kept", "https://relay.example:8443/", "https://relay.example:8443"},
      {"v1_with_slash_leaves_no_path", "https://relay.example/v1/", "https://relay.example"},
      {"v1_cut_below_a_prefix", "https://relay.example/api/v1", "https://relay.example/api"},
      {"v1_cut_once", "https://relay.example/v1/v1", "https://relay.example/v1"},
      {"upper_case_v1_stays", "https://relay.example/V1", "https://relay.example/V1"},
      {"segment_merely_ending_in_v1_stays", "https://relay.example/apiv1",
       "https://relay.example/apiv1"},
      {"double_slash_path", "https://relay.example//", "https://relay.example"},
      {"many_trailing_slashes", "https://relay.example/api///", "https://relay.example/api"},
      {"slashes_before_v1", "https://relay.example/x//v1", "https://relay.example/x"},
      {"dot_segments_resolved", "https://relay.example/a/../b/./v1", "https://relay.example/b"},
      {"path_percent_encoding_kept", "https://relay.example/a b/%41",
       "https://relay.example/a%20b/%41"},
      {"http_localhost", "http://localhost:3000/v1", "http://localhost:3000"},
      {"http_loopback_ipv4", "http://127.0.0.1/x/", "http://127.0.0.1/x"},
      {"http_loopback_short_form", "http://127.1:8080", "http://127.0.0.1:8080"},
      {"http_loopback_ipv6", "http://[0::1]:8080/v1", "http://[::1]:8080"},
      {"http_localhost_upper_case", "HTTP://LOCALHOST", "http://localhost"},
      {"messages_then_v1_passes", "https://relay.example/messages/v1",
       "https://relay.example/messages"},
      {"chat_alone_passes", "https://relay.example/chat", "https://relay.example/chat"},
      {"endpoint_name_inside_a_segment_passes", "https://relay.example/mymessages",
       "https://relay.example/mymessages"},
      {"empty_user_and_password_dropped", "https://:@relay.example", "https://relay.example"},
      {"no_scheme", "relay.example/v1", error(FORMAT_MESSAGE)},
      {"empty", "   ", error(FORMAT_MESSAGE)},
      {"empty_host", "https://", error(FORMAT_MESSAGE)},
      {"invalid_port", "https://relay.example:99999", error(FORMAT_MESSAGE)},
      {"invalid_host", "https://re lay.example", error(FORMAT_MESSAGE)},
      {"host_and_port_without_slashes", "relay.example:8443", error(SCHEME_MESSAGE)},
      {"localhost_and_port_without_slashes", "localhost:8080", error(SCHEME_MESSAGE)},
      {"http_other_host", "http://relay.example", error(SCHEME_MESSAGE)},
      {"http_loopback_other_address", "http://127.0.0.2", error(SCHEME_MESSAGE)},
      {"http_localhost_subdomain", "http://localhost.relay.example", error(SCHEME_MESSAGE)},
      {"ftp", "ftp://relay.example", error(SCHEME_MESSAGE)},
      {"wss", "wss://relay.example", error(SCHEME_MESSAGE)},
      {"file", "file:///v1", error(SCHEME_MESSAGE)},
      {"scheme_checked_before_credentials", "http://u@relay.example", error(SCHEME_MESSAGE)},
      {"user_name", "https://user@relay.example", error(PARTS_MESSAGE)},
      {"password_without_user_name", "https://:secret@relay.example", error(PARTS_MESSAGE)},
      {"query", "https://relay.example/?a=1", error(PARTS_MESSAGE)},
      {"lone_question_mark", "https://relay.example?", error(PARTS_MESSAGE)},
      {"lone_hash", "https://relay.example/v1#", error(PARTS_MESSAGE)},
      {"parts_checked_before_endpoints", "https://relay.example/messages?x", error(PARTS_MESSAGE)},
      {"responses", "https://relay.example/responses", error(ENDPOINT_MESSAGE)},
      {"messages_below_v1", "https://relay.example/v1/messages", error(ENDPOINT_MESSAGE)},
      {"chat_completions_with_slash", "https://relay.example/chat/completions/",
       error(ENDPOINT_MESSAGE)},
      {"endpoint_on_loopback", "http://localhost/v1/responses", error(ENDPOINT_MESSAGE)},
  };
  for (const Case& c : cases) {
    // Each failure reports which input caused it.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(normalize_base_url(c.input)), c.expected);
  }
}

}  // namespace
}  // namespace connector::models
