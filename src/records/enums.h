// The enumerations that cross the bridge, their JSON names, and their readers: a JSON string naming
// the value, or an object whose single key names it and whose value is null.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"

namespace connector::records {

// The declaration order is also the client's index; per-client tables keep this order.
enum class Client { CLAUDE, CODEX, CLAUDE_DESKTOP, CLAUDE_VSCODE, CODEX_DESKTOP };
enum class ToolSearchMode { AUTO, DISABLED, ENABLED };
enum class ArtifactMode { PRESERVE, DISABLED, ENABLED };
enum class WebSearchMode { PRESERVE, DISABLED, CACHED, LIVE };
enum class State { SUPPORTED, UNSUPPORTED, UNKNOWN };

inline constexpr std::array<Client, 5> ALL_CLIENTS = {Client::CLAUDE, Client::CODEX,
                                                      Client::CLAUDE_DESKTOP, Client::CLAUDE_VSCODE,
                                                      Client::CODEX_DESKTOP};

inline constexpr std::size_t client_index(Client client) {
  return static_cast<std::size_t>(client);
}

// Either Codex edition: the terminal or the desktop app.
inline constexpr bool is_codex_edition(Client client) {
  return client == Client::CODEX || client == Client::CODEX_DESKTOP;
}

// JSON names: "claude", "codex", "claude-desktop", "claude-vscode", "codex-desktop".
std::string_view client_name(Client client);
// "preserve", "disabled", "cached", "live".
std::string_view web_search_mode_name(WebSearchMode mode);
// "supported", "unsupported", "unknown".
std::string_view state_name(State state);

// The value whose JSON name is exactly `name` (letter case included).
std::optional<Client> client_from_name(std::string_view name);

// Readers of a parsed JSON value. Refusals, for a value of the wrong JSON type:
//   "invalid type: integer `1`, expected string or map"
// for a name that is not one of the JSON names:
//   "unknown variant `Enabled`, expected one of `auto`, `disabled`, `enabled`"
// for an object with zero or several keys: "invalid value: map, expected map with a single key";
// for a single-key object whose value is not null: "invalid type: boolean `true`, expected unit".
[[nodiscard]] std::expected<Client, std::string> read_client(const json::Value& value);
[[nodiscard]] std::expected<ToolSearchMode, std::string> read_tool_search_mode(
    const json::Value& value);
[[nodiscard]] std::expected<ArtifactMode, std::string> read_artifact_mode(const json::Value& value);
[[nodiscard]] std::expected<WebSearchMode, std::string> read_web_search_mode(
    const json::Value& value);
[[nodiscard]] std::expected<State, std::string> read_state(const json::Value& value);

// The client as a JSON string value, for records that are built as JSON values.
json::Value client_to_json_value(Client client);

}  // namespace connector::records
