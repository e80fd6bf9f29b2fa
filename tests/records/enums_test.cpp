#include <gtest/gtest.h>

#include "json/value.h"
#include "records/enums.h"

namespace connector::records {
namespace {

TEST(ClientNames, FollowTheClientIndex) {
  const char* names[] = {"claude", "codex", "claude-desktop", "claude-vscode", "codex-desktop"};
  for (std::size_t i = 0; i < ALL_CLIENTS.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(client_index(ALL_CLIENTS[i]), i);
    EXPECT_EQ(client_name(ALL_CLIENTS[i]), names[i]);
    EXPECT_EQ(client_from_name(names[i]), ALL_CLIENTS[i]);
  }
  EXPECT_FALSE(client_from_name("Codex").has_value());
  EXPECT_FALSE(client_from_name("codex ").has_value());
  EXPECT_EQ(client_to_json_value(Client::CLAUDE_VSCODE), json::Value("claude-vscode"));
}

TEST(ClientFromJsonReader, ReadsAStringOrASingleKeyObject) {
  struct Case {
    const char* name;
    std::string_view text;
    std::optional<Client> client;
    std::string message;
  };
  const Case cases[] = {
      {"string", R"("codex")", Client::CODEX, ""},
      {"leading_whitespace", " \t\r\n\"claude-desktop\"", Client::CLAUDE_DESKTOP, ""},
      {"trailing_whitespace", "\"claude\"\n", Client::CLAUDE, ""},
      {"single_key_object", R"( {"codex-desktop": null})", Client::CODEX_DESKTOP, ""},
      {"number", "5", std::nullopt, "expected value at line 1 column 1"},
      {"null_after_lines", "\n\n  null", std::nullopt, "expected value at line 3 column 3"},
      {"array", R"(["claude"])", std::nullopt, "expected value at line 1 column 1"},
      {"empty", "", std::nullopt, "EOF while parsing a value at line 1 column 1"},
      {"trailing_text", R"("claude" x)", std::nullopt, "trailing characters at line 1 column 10"},
      {"unknown_name", R"("gemini")", std::nullopt,
       "unknown variant `gemini`, expected one of `claude`, `codex`, `claude-desktop`, "
       "`claude-vscode`, `codex-desktop`"},
      {"object_with_value", R"({"claude":1})", std::nullopt,
       "invalid type: integer `1`, expected unit"},
      {"object_with_two_keys", R"({"claude":null,"codex":null})", std::nullopt,
       "invalid value: map, expected map with a single key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = client_from_json_reader(c.text);
    if (c.client) {
      ASSERT_TRUE(read.has_value()) << read.error();
      EXPECT_EQ(*read, *c.client);
    } else {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error(), c.message);
    }
  }
}

}  // namespace
}  // namespace connector::records
