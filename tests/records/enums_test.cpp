/*
 * Checks that each client's position in ALL_CLIENTS, its lowercase name and the reverse lookup
 * from name all agree. It also pins the exact error text that read_client gives for each JSON
 * shape it refuses. The same reader serves command arguments and backup manifests, so these texts
 * are what callers see.
 */
#include <gtest/gtest.h>

#include "json/reader.h"
#include "json/value.h"
#include "records/enums.h"

namespace connector::records {
namespace {

TEST(ClientNames, FollowTheClientIndex) {
  // Listed in ALL_CLIENTS order: entry i must be the name of the client at index i.
  const char* names[] = {"claude", "codex", "claude-desktop", "claude-vscode", "codex-desktop"};
  for (std::size_t i = 0; i < ALL_CLIENTS.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(client_index(ALL_CLIENTS[i]), i);
    EXPECT_EQ(client_name(ALL_CLIENTS[i]), names[i]);
    EXPECT_EQ(client_from_name(names[i]), ALL_CLIENTS[i]);
  }
  // Name lookup is exact. A different capital letter or a trailing space finds no client.
  EXPECT_FALSE(client_from_name("Codex").has_value());
  EXPECT_FALSE(client_from_name("codex ").has_value());
  EXPECT_EQ(client_to_json_value(Client::CLAUDE_VSCODE), json::Value("claude-vscode"));
}

// The way a command's `client` argument and a backup manifest's client are read.
TEST(ReadClient, ReadsAStringOrASingleKeyObject) {
  struct Case {
    const char* name;
    std::string_view json;
    std::optional<Client> client;
    std::string message;
  };
  // A single-key object whose value is null reads the same as the bare name string. Any other
  // value is refused with "expected unit", and an object with two keys is refused outright.
  const Case cases[] = {
      {"string", R"("codex")", Client::CODEX, ""},
      {"single_key_object", R"({"codex-desktop": null})", Client::CODEX_DESKTOP, ""},
      {"number", "5", std::nullopt, "invalid type: integer `5`, expected string or map"},
      {"array", R"(["claude"])", std::nullopt, "invalid type: sequence, expected string or map"},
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
    auto value = json::parse(c.json);
    ASSERT_TRUE(value.has_value());
    auto read = read_client(*value);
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
