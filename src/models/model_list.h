// Reading the relay's replies: model ids and their display labels from the model list, and the
// capability report.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "records/records.h"

namespace connector::models {

// Elements of the model-list array that are looked at, counted from the first, skipped ones too.
inline constexpr std::size_t MAX_LISTED_MODELS = 5000;
// The longest model id (after trimming) and the longest display label, in UTF-8 bytes.
inline constexpr std::size_t MAX_MODEL_ID_BYTES = 200;
// The members that make a capability report valid.
inline constexpr std::string_view CAPABILITY_REPORT_OBJECT = "tarnwick.connect_capabilities";
inline constexpr std::uint64_t CAPABILITY_REPORT_SCHEMA_VERSION = 1;

// The ids of the listed models in the relay's order, each once: the elements of the array
// "data" (or "models" when the reply has no "data" key) among the first MAX_LISTED_MODELS, taking
// an element's "id" (or "slug" when it has no "id" key) when that is a text which, trimmed of
// White_Space, is 1 to MAX_MODEL_ID_BYTES bytes without control characters.
// Example: {"data": [{"id": " a "}, {"slug": "a"}, {"id": 7, "slug": "b"}]} gives ["a"].
[[nodiscard]] std::vector<std::string> parse_model_ids(const json::Value& reply);

// One ModelInfo per id, in the order of `ids`: named by the "display_name" (or, when that key is
// absent, "name") of the first element whose trimmed "id" (or "slug") is the id, when that label
// is a text of 1 to MAX_MODEL_ID_BYTES bytes without control characters; by the id otherwise.
[[nodiscard]] std::vector<records::ModelInfo> model_display_names(
    const std::vector<std::string>& ids, const json::Value& reply);

// The capability report when `document` is an object whose "object" is CAPABILITY_REPORT_OBJECT,
// whose "schema_version" is the integer 1 (not 1.0, not "1") and which reads as ModelCapabilities;
// nothing otherwise. The note is left empty.
[[nodiscard]] std::optional<records::ModelCapabilities> read_capability_document(
    const json::Value& document);

}  // namespace connector::models
