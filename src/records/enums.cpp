/*
 * Converts the bridge enumerations to and from their JSON names through one name table per
 * enumeration, indexed by the enumerator's underlying value. Reading goes through read_named,
 * which asks the shared index reader for the table position and casts it back; writing indexes the
 * table directly. Both directions depend on each table listing its names in the enumeration's
 * declaration order.
 */
#include "records/enums.h"

#include "records/read_support.h"

namespace connector::records {

namespace {

// Position i names the Client whose underlying value is i, so a new client needs its name at the
// matching position.
constexpr std::string_view CLIENT_NAMES[] = {"claude", "codex", "claude-desktop", "claude-vscode",
                                             "codex-desktop"};
constexpr std::string_view TOOL_SEARCH_MODE_NAMES[] = {"auto", "disabled", "enabled"};
constexpr std::string_view ARTIFACT_MODE_NAMES[] = {"preserve", "disabled", "enabled"};
constexpr std::string_view WEB_SEARCH_MODE_NAMES[] = {"preserve", "disabled", "cached", "live"};
constexpr std::string_view STATE_NAMES[] = {"supported", "unsupported", "unknown"};

template <typename E, std::size_t N>
std::expected<E, std::string> read_named(const json::Value& value,
                                         const std::string_view (&names)[N]) {
  // The whole table is passed, so every name is a candidate and appears in the unknown-variant
  // refusal; "enabled" against TOOL_SEARCH_MODE_NAMES gives index 2, which casts to
  // ToolSearchMode::ENABLED.
  auto index = detail::read_enum_index(value, names);
  if (!index) return std::unexpected(index.error());
  return static_cast<E>(*index);
}

}  // namespace

std::string_view client_name(Client client) {
  return CLIENT_NAMES[static_cast<std::size_t>(client)];
}
std::string_view web_search_mode_name(WebSearchMode mode) {
  return WEB_SEARCH_MODE_NAMES[static_cast<std::size_t>(mode)];
}
std::string_view state_name(State state) { return STATE_NAMES[static_cast<std::size_t>(state)]; }

// Takes a bare name only: there is no object form, and an unknown name gives nullopt rather than a
// message.
std::optional<Client> client_from_name(std::string_view name) {
  for (std::size_t i = 0; i < std::size(CLIENT_NAMES); ++i)
    if (CLIENT_NAMES[i] == name) return static_cast<Client>(i);
  return std::nullopt;
}

std::expected<Client, std::string> read_client(const json::Value& value) {
  return read_named<Client>(value, CLIENT_NAMES);
}
std::expected<ToolSearchMode, std::string> read_tool_search_mode(const json::Value& value) {
  return read_named<ToolSearchMode>(value, TOOL_SEARCH_MODE_NAMES);
}
std::expected<ArtifactMode, std::string> read_artifact_mode(const json::Value& value) {
  return read_named<ArtifactMode>(value, ARTIFACT_MODE_NAMES);
}
std::expected<WebSearchMode, std::string> read_web_search_mode(const json::Value& value) {
  return read_named<WebSearchMode>(value, WEB_SEARCH_MODE_NAMES);
}
std::expected<State, std::string> read_state(const json::Value& value) {
  return read_named<State>(value, STATE_NAMES);
}

json::Value client_to_json_value(Client client) { return json::Value(client_name(client)); }

}  // namespace connector::records
