// The format probe's url-parse and url-normalize subcommands.
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace connector::url {
namespace {

// The probe runs as a separate process. The first stdin line is the input URL and an optional
// second line is the base. A bad input, a relative input with no base, and a base that fails to
// parse all give exit code 1 and "failure". Output is the href plus a newline, even when the input
// had no final newline.
TEST(FormatProbe, UrlParse) {
  struct Case {
    const char* name;
    std::string_view input;
    int exit_code;
    std::string_view out;
  };
  const Case cases[] = {
      {"absolute", "HTTPS://A/b/../c\n", 0, "https://a/c\n"},
      {"with_base", "../x\nhttps://a/b/c\n", 0, "https://a/x\n"},
      {"without_final_newline", "https://a", 0, "https://a/\n"},
      {"failure", "https://a:99999\n", 1, "failure\n"},
      {"relative_without_base", "x\n", 1, "failure\n"},
      {"base_failure", "x\nnot a url\n", 1, "failure\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = test::run_process({CONNECTOR_FORMAT_PROBE, "url-parse"}, c.input);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(result.out, c.out);
  }
}

// In the accepted case, the leading space is trimmed, the host is lowercased and the trailing
// "/v1/" path is dropped. The plain http URL is refused with exit code 1, and the message goes to
// stdout.
TEST(FormatProbe, UrlNormalize) {
  auto ok =
      test::run_process({CONNECTOR_FORMAT_PROBE, "url-normalize"}, " https://R.example/v1/\n");
  EXPECT_EQ(ok.exit_code, 0);
  EXPECT_EQ(ok.out, "https://r.example\n");
  auto refused = test::run_process({CONNECTOR_FORMAT_PROBE, "url-normalize"}, "http://r.example\n");
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.out, "API 地址需要使用 HTTPS；本机调试地址可以使用 HTTP。\n");
}

}  // namespace
}  // namespace connector::url
