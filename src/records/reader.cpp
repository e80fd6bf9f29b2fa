/*
 * Reads records from parsed JSON by walking a table of field rules for each record type. Each rule
 * gives a key, whether the field is required, and a function that reads one JSON value into one
 * field. read_record starts from a default-built record, fills it from an object by key or from an
 * array by position, and returns the first refusal it meets. Each public reader supplies the
 * table, the struct name used in messages and the unknown-key policy. Nested fields call back into
 * the public readers, e.g. options through read_setup_options and models through read_route_map
 * down to read_capability.
 */
#include "records/reader.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "records/read_support.h"

namespace connector::records {

namespace {

using FieldResult = std::expected<void, std::string>;

// Whether a record's field must be given, or keeps its default when it is not.
enum class Presence { REQUIRED, OPTIONAL };

template <typename R>
struct FieldRule {
  std::string_view key;
  Presence presence;
  // A plain function pointer, so the captureless lambdas in the tables convert to it; it writes
  // only its own field of the record.
  FieldResult (*read)(const json::Value& value, R& record);
};

enum class UnknownKeys { REFUSE, SKIP };

// Assigns the reader's value to one field, or passes its refusal on.
template <typename T, typename F>
FieldResult assign(std::expected<T, std::string> read, F& field) {
  // On refusal the field keeps its previous value and the reader's message goes up unchanged.
  if (!read) return std::unexpected(std::move(read.error()));
  field = std::move(*read);
  return {};
}

template <typename R, std::size_t N>
std::expected<R, std::string> read_record(const json::Value& value, std::string_view struct_name,
                                          const std::array<FieldRule<R>, N>& fields,
                                          UnknownKeys unknown_keys) {
  // Value-initialized, so member defaults from the record types apply to fields never given; for
  // example, tool_search stays AUTO when toolSearch is absent.
  R record{};
  const std::string expecting = "struct " + std::string(struct_name);

  if (const json::Object* members = value.if_object()) {
    // Marks which rules matched a key, so required fields can be checked once all keys are read.
    std::array<bool, N> seen{};
    for (const auto& [key, member] : *members) {
      std::size_t i = 0;
      while (i < N && fields[i].key != key) ++i;
      if (i == N) {
        if (unknown_keys == UnknownKeys::SKIP) continue;
        // The expected names are listed in table order; for DiscoveryInput this is "one of
        // `client`, `apiKey`, `baseUrl`".
        std::array<std::string_view, N> names{};
        for (std::size_t k = 0; k < N; ++k) names[k] = fields[k].key;
        return std::unexpected("unknown field `" + key + "`, expected " + detail::one_of(names));
      }
      seen[i] = true;
      // A field's refusal is returned without the field's key: {"client": 1} gives "invalid type:
      // integer `1`, expected string or map".
      if (auto read = fields[i].read(member, record); !read) return std::unexpected(read.error());
    }
    // Runs after every key, so a bad value or unknown key is reported before a missing required
    // field.
    for (std::size_t i = 0; i < N; ++i)
      if (fields[i].presence == Presence::REQUIRED && !seen[i])
        return std::unexpected("missing field `" + std::string(fields[i].key) + "`");
    return record;
  }

  if (const json::Array* items = value.if_array()) {
    for (std::size_t i = 0; i < N; ++i) {
      // A short array fails on the first required field past its end. ["claude", "k"] for
      // DiscoveryInput gives "invalid length 2, expected struct DiscoveryInput with 3 elements",
      // while three elements suffice for SelectionInput.
      if (i >= items->size()) {
        if (fields[i].presence == Presence::REQUIRED)
          return std::unexpected(detail::invalid_length(
              items->size(), expecting + " with " + std::to_string(N) + " elements"));
        continue;
      }
      if (auto read = fields[i].read((*items)[i], record); !read)
        return std::unexpected(read.error());
    }
    // Checked only after the first N elements are read, so a bad element within them is reported
    // ahead of the extra length.
    if (items->size() > N)
      return std::unexpected(detail::invalid_length(items->size(), "fewer elements in array"));
    return record;
  }

  // Any other JSON type is refused here; null read as DiscoveryInput gives "invalid type: null,
  // expected struct DiscoveryInput".
  return std::unexpected(detail::invalid_type(value, expecting));
}

// Table order is both the array position of each field and the order of names in unknown-field
// refusals.
const std::array<FieldRule<DiscoveryInput>, 3> DISCOVERY_INPUT_FIELDS = {{
    {"client", Presence::REQUIRED,
     [](const json::Value& v, DiscoveryInput& r) { return assign(read_client(v), r.client); }},
    {"apiKey", Presence::REQUIRED,
     [](const json::Value& v, DiscoveryInput& r) {
       return assign(detail::read_text(v), r.api_key);
     }},
    {"baseUrl", Presence::REQUIRED,
     [](const json::Value& v, DiscoveryInput& r) {
       return assign(detail::read_text(v), r.base_url);
     }},
}};

const std::array<FieldRule<SetupOptions>, 3> SETUP_OPTIONS_FIELDS = {{
    {"claudeModels", Presence::OPTIONAL,
     [](const json::Value& v, SetupOptions& r) {
       return assign(detail::read_text_map(v), r.claude_models);
     }},
    {"artifactMode", Presence::OPTIONAL,
     [](const json::Value& v, SetupOptions& r) {
       return assign(read_artifact_mode(v), r.artifact_mode);
     }},
    {"webSearch", Presence::OPTIONAL,
     [](const json::Value& v, SetupOptions& r) {
       return assign(read_web_search_mode(v), r.web_search);
     }},
}};

// Only the last two positions are optional, so the array form needs at least three elements.
const std::array<FieldRule<SelectionInput>, 5> SELECTION_INPUT_FIELDS = {{
    {"discoveryId", Presence::REQUIRED,
     [](const json::Value& v, SelectionInput& r) {
       return assign(detail::read_text(v), r.discovery_id);
     }},
    {"selectedModels", Presence::REQUIRED,
     [](const json::Value& v, SelectionInput& r) {
       return assign(detail::read_text_list(v), r.selected_models);
     }},
    {"defaultModel", Presence::REQUIRED,
     [](const json::Value& v, SelectionInput& r) {
       return assign(detail::read_text(v), r.default_model);
     }},
    {"toolSearch", Presence::OPTIONAL,
     [](const json::Value& v, SelectionInput& r) {
       return assign(read_tool_search_mode(v), r.tool_search);
     }},
    {"options", Presence::OPTIONAL,
     [](const json::Value& v, SelectionInput& r) {
       return assign(read_setup_options(v), r.options);
     }},
}};

const std::array<FieldRule<Capability>, 2> CAPABILITY_FIELDS = {{
    {"status", Presence::OPTIONAL,
     [](const json::Value& v, Capability& r) { return assign(read_state(v), r.status); }},
    {"reason", Presence::OPTIONAL,
     [](const json::Value& v, Capability& r) { return assign(detail::read_text(v), r.reason); }},
}};

// Keys here use snake_case, unlike the input records' camelCase.
const std::array<FieldRule<RouteCapabilities>, 2> ROUTE_CAPABILITIES_FIELDS = {{
    {"messages", Presence::OPTIONAL,
     [](const json::Value& v, RouteCapabilities& r) {
       return assign(read_capability(v), r.messages);
     }},
    {"claude_tool_search", Presence::OPTIONAL,
     [](const json::Value& v, RouteCapabilities& r) {
       return assign(read_capability(v), r.claude_tool_search);
     }},
}};

// Each member is keyed by one model id. A bad entry's message is returned without the model id,
// and the map comes back sorted by id.
std::expected<std::map<std::string, RouteCapabilities>, std::string> read_route_map(
    const json::Value& value) {
  const json::Object* members = value.if_object();
  if (!members) return std::unexpected(detail::invalid_type(value, "a map"));
  std::map<std::string, RouteCapabilities> out;
  for (const auto& [model, routes] : *members) {
    auto read = read_route_capabilities(routes);
    if (!read) return std::unexpected(read.error());
    out.insert_or_assign(model, std::move(*read));
  }
  return out;
}

const std::array<FieldRule<ModelCapabilities>, 1> MODEL_CAPABILITIES_FIELDS = {{
    {"models", Presence::OPTIONAL,
     [](const json::Value& v, ModelCapabilities& r) {
       return assign(read_route_map(v), r.models);
     }},
}};

}  // namespace

// Refuses unknown keys, so {"client":"claude","apiKey":"k","baseUrl":"u","x":1} fails on `x` even
// though all required fields are present.
std::expected<DiscoveryInput, std::string> read_discovery_input(const json::Value& value) {
  return read_record(value, "DiscoveryInput", DISCOVERY_INPUT_FIELDS, UnknownKeys::REFUSE);
}

std::expected<SelectionInput, std::string> read_selection_input(const json::Value& value) {
  return read_record(value, "SelectionInput", SELECTION_INPUT_FIELDS, UnknownKeys::REFUSE);
}

std::expected<SetupOptions, std::string> read_setup_options(const json::Value& value) {
  return read_record(value, "SetupOptions", SETUP_OPTIONS_FIELDS, UnknownKeys::REFUSE);
}

// Skipping unknown keys lets a report carry keys beyond models; {"models": {}, "extra": 1} reads
// as an empty model map.
std::expected<ModelCapabilities, std::string> read_model_capabilities(const json::Value& value) {
  return read_record(value, "ModelCapabilities", MODEL_CAPABILITIES_FIELDS, UnknownKeys::SKIP);
}

std::expected<RouteCapabilities, std::string> read_route_capabilities(const json::Value& value) {
  return read_record(value, "RouteCapabilities", ROUTE_CAPABILITIES_FIELDS, UnknownKeys::SKIP);
}

std::expected<Capability, std::string> read_capability(const json::Value& value) {
  return read_record(value, "Capability", CAPABILITY_FIELDS, UnknownKeys::SKIP);
}

}  // namespace connector::records
