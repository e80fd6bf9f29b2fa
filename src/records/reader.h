// Readers of the input records and of the relay's capability records, from a parsed JSON value.
//
// An object gives the fields by key (matched exactly), an array by position in the order of the
// record's fields; a missing field with a default takes it. No field accepts null. The first
// failing key, in the object's own order, decides the message; then the first missing required
// field in field order:
//   "missing field `apiKey`"
//   "unknown field `x`, expected one of `client`, `apiKey`, `baseUrl`"   (input records only;
//                                                        the capability records skip unknown keys)
//   "invalid type: null, expected string or map"
//   "invalid type: string \"x\", expected struct SetupOptions"
//   "invalid length 2, expected struct DiscoveryInput with 3 elements"
//   "invalid length 6, expected fewer elements in array"
#pragma once

#include <expected>
#include <string>

#include "json/value.h"
#include "records/records.h"

namespace connector::records {

// client, apiKey, baseUrl: all required.
[[nodiscard]] std::expected<DiscoveryInput, std::string> read_discovery_input(
    const json::Value& value);
// discoveryId, selectedModels, defaultModel required; toolSearch "auto" and options by default.
[[nodiscard]] std::expected<SelectionInput, std::string> read_selection_input(
    const json::Value& value);
// claudeModels, artifactMode, webSearch: all optional.
[[nodiscard]] std::expected<SetupOptions, std::string> read_setup_options(const json::Value& value);

// models (a map from model id, held sorted); the note is left empty.
[[nodiscard]] std::expected<ModelCapabilities, std::string> read_model_capabilities(
    const json::Value& value);
// messages, claude_tool_search: each "unknown" with an empty reason when absent.
[[nodiscard]] std::expected<RouteCapabilities, std::string> read_route_capabilities(
    const json::Value& value);
// status ("unknown" when absent), reason (empty when absent).
[[nodiscard]] std::expected<Capability, std::string> read_capability(const json::Value& value);

}  // namespace connector::records
