// Internal to the models module: the Codex catalogue's built-in JSON texts, compiled in from
// data/catalog_entry_template.json and data/model_capabilities.json.
#pragma once

#include <string_view>

namespace connector::models::detail {

// The entry every catalogue entry starts from: 22 keys in the order the catalogue writes them.
std::string_view catalog_entry_template_json();

// Known models by exact id: "default", "levels" and the four context fields of each; some rows
// also give "multi_agent_reasoning_effort".
std::string_view model_capability_table_json();

}  // namespace connector::models::detail
