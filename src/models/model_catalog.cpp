// Building the Codex model catalogue. Every entry starts from the template, takes what the table of
// known models says, then everything the relay's own model object says, and is checked last.
#include "models/model_catalog.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "json/reader.h"
#include "json/writer.h"
#include "models/catalog_data.h"
#include "models/catalog_detail.h"
#include "text/unicode.h"

namespace connector::models {
namespace {

constexpr std::string_view CONTEXT_WINDOW = "context_window";
constexpr std::string_view MAX_CONTEXT_WINDOW = "max_context_window";
constexpr std::string_view EFFECTIVE_PERCENT = "effective_context_window_percent";
constexpr std::string_view DEFAULT_LEVEL = "default_reasoning_level";
constexpr std::string_view LEVELS = "supported_reasoning_levels";
constexpr std::string_view SUMMARIES = "supports_reasoning_summaries";
constexpr std::string_view MULTI_AGENT_EFFORT = "multi_agent_reasoning_effort";
constexpr std::string_view LEVEL_DESCRIPTION_SUFFIX = " reasoning effort";
constexpr std::uint64_t MAX_EFFECTIVE_PERCENT = 100;

// Any built-in text that is not valid JSON, or whose top level is not an object, yields the given
// failure message.
std::expected<json::Value, std::string> read_built_in(std::string_view text,
                                                      std::string_view failure) {
  auto value = json::parse(text);
  if (!value || !value->is_object()) return std::unexpected(std::string(failure));
  return std::move(*value);
}

// The built-in texts never change while the program runs: each is read once.
const std::expected<json::Value, std::string>& entry_template() {
  // Because the static holds the expected itself, a failed read is also cached. Every later build
  // then returns the same error without parsing again.
  static const auto value =
      read_built_in(detail::catalog_entry_template_json(), TEMPLATE_UNAVAILABLE_MESSAGE);
  return value;
}

const std::expected<json::Value, std::string>& capability_table() {
  static const auto value =
      read_built_in(detail::model_capability_table_json(), TABLE_UNAVAILABLE_MESSAGE);
  return value;
}

// The parts a build shares across its entries; the entry build fills in the two metadata maps.
struct BuildContext {
  // These references point at the cached statics and at the caller's reply, which all outlive a
  // single build_model_catalog call.
  const json::Object& entry_template;
  const json::Object& capability_table;
  const json::Value& model_list_reply;
  // Both maps are keyed by model id. The merge step later reads them back from the catalogue
  // metadata to decide which context fields the relay supplied.
  json::Object context_sources;
  json::Object gateway_context_fields;
};

bool is_context_field(std::string_view key) {
  return std::find(CONTEXT_FIELDS.begin(), CONTEXT_FIELDS.end(), key) != CONTEXT_FIELDS.end();
}

bool has_non_null(const json::Object& object, std::string_view key) {
  const json::Value* value = object.find(key);
  return value != nullptr && !value->is_null();
}

// An integer value within the signed 64-bit range, as that signed value.
std::optional<std::int64_t> as_int64(const json::Value* value) {
  if (value == nullptr) return std::nullopt;
  // A double, or an unsigned value above the signed maximum, gives nullopt. For example, 2^63 is
  // rejected.
  if (value->kind() == json::Kind::SIGNED) return value->as_signed();
  if (value->kind() == json::Kind::UNSIGNED &&
      value->as_unsigned() <=
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return static_cast<std::int64_t>(value->as_unsigned());
  }
  return std::nullopt;
}

// The relay's model object for `id` in one array: the first object whose "id" (or "slug" when it
// has no "id" key) is a text that equals the id once trimmed of White_Space.
const json::Object* find_relay_model(const json::Value* models, std::string_view id) {
  // If "id" is present but is not a text, the object is skipped; "slug" is consulted only when the
  // "id" key is absent entirely. Only the relay's identifier is trimmed, so " gpt-x " matches the
  // id "gpt-x", but not the other way round.
  if (models == nullptr || !models->is_array()) return nullptr;
  for (const json::Value& element : models->as_array()) {
    const json::Object* object = element.if_object();
    if (object == nullptr) continue;
    const json::Value* identifier = object->find("id");
    if (identifier == nullptr) identifier = object->find("slug");
    if (identifier == nullptr || !identifier->is_string()) continue;
    if (text::trim_white_space(identifier->as_string()) == id) return object;
  }
  return nullptr;
}

// A number becomes the text of its JSON form first; then the value must be a text that is not
// blank and holds no control character. The text itself is not trimmed.
std::expected<void, std::string> normalize_effort_value(json::Value& value) {
  // Numbers become their decimal text, for example 3 becomes "3". Booleans, null, arrays and
  // objects fall through unchanged and are rejected by the text check below.
  switch (value.kind()) {
    case json::Kind::UNSIGNED:
      value = std::to_string(value.as_unsigned());
      break;
    case json::Kind::SIGNED:
      value = std::to_string(value.as_signed());
      break;
    case json::Kind::DOUBLE:
      value = json::format_double(value.as_double());
      break;
    default:
      break;
  }
  const std::string* text = value.if_string();
  // A text consisting only of White_Space, such as "  ", counts as blank and is rejected, although
  // the stored value is kept untrimmed.
  if (text == nullptr || text::trim_white_space(*text).empty() || text::has_control(*text)) {
    return std::unexpected(std::string(EFFORT_FORMAT_MESSAGE));
  }
  return {};
}

const json::Object* find_medium_effort_level(const json::Array& levels) {
  for (const json::Value& level : levels) {
    const json::Value* effort = level.get("effort");
    // The match is exact and case-sensitive, so "Medium" does not count.
    if (effort != nullptr && effort->is_string() && effort->as_string() == "medium") {
      return level.if_object();
    }
  }
  return nullptr;
}

// One reasoning level object per level text of a table row, described by its own name.
std::expected<json::Array, std::string> reasoning_level_objects(const json::Value& row_levels) {
  // A row without "levels" arrives here as a null value and fails the array check like any other
  // non-array value.
  if (!row_levels.is_array()) {
    return std::unexpected(std::string(TABLE_LEVELS_UNAVAILABLE_MESSAGE));
  }
  json::Array levels;
  for (const json::Value& level : row_levels.as_array()) {
    if (!level.is_string()) return std::unexpected(std::string(TABLE_LEVELS_UNAVAILABLE_MESSAGE));
    json::Object object;
    object.set("effort", level);
    // For example, the row levels ["low","high"] become {"effort":"low","description":"low
    // reasoning effort"} and {"effort":"high","description":"high reasoning effort"}.
    object.set("description", level.as_string() + std::string(LEVEL_DESCRIPTION_SUFFIX));
    levels.emplace_back(std::move(object));
  }
  return levels;
}

void take_table_row(json::Object& entry, const json::Object& row) {
  // A context field the row lacks is set to null, clearing whatever the template held. A row
  // without "default" likewise clears the default level.
  for (std::string_view field : CONTEXT_FIELDS) {
    const json::Value* value = row.find(field);
    entry.set(std::string(field), value != nullptr ? *value : json::Value());
  }
  const json::Value* default_level = row.find("default");
  entry.set(std::string(DEFAULT_LEVEL), default_level != nullptr ? *default_level : json::Value());
}

struct RelayNotes {
  bool gave_levels = false;
  bool gave_summaries_flag = false;
  std::vector<std::string> context_fields;  // supplied by the relay, in the order met
};

void take_relay_model(json::Object& entry, const json::Object& model, RelayNotes& notes) {
  // The flags are ORed, so a model found in both the "data" and "models" arrays counts as giving
  // levels if either object does.
  notes.gave_levels = notes.gave_levels || model.contains(LEVELS);
  notes.gave_summaries_flag = notes.gave_summaries_flag || model.contains(SUMMARIES);
  for (const auto& [key, value] : model) {
    // A null window or maximum from the relay is skipped, so the table's value survives. A null
    // auto-compact limit or percentage is still copied and counted as relay-supplied.
    if ((key == CONTEXT_WINDOW || key == MAX_CONTEXT_WINDOW) && value.is_null()) continue;
    // Every other relay key overwrites the entry, including display names and reasoning fields.
    // Only the keys set after the relay step (slug, visibility and the rest) are forced back.
    entry.set(key, value);
    if (is_context_field(key)) notes.context_fields.push_back(key);
  }
  // A relay that gives only one of the pair still describes the other.
  const bool gave_window = has_non_null(model, CONTEXT_WINDOW);
  const bool gave_maximum = has_non_null(model, MAX_CONTEXT_WINDOW);
  if (gave_window && !gave_maximum) {
    // The maximum is copied from the relay's window. For example, a window of 128000 with no
    // maximum gives a maximum of 128000.
    entry.set(std::string(MAX_CONTEXT_WINDOW), *entry.find(CONTEXT_WINDOW));
    notes.context_fields.emplace_back(MAX_CONTEXT_WINDOW);
  } else if (!gave_window && gave_maximum) {
    const std::optional<std::int64_t> maximum = as_int64(entry.find(MAX_CONTEXT_WINDOW));
    // A maximum that is not a signed-range integer leaves the window untouched; the final context
    // check then rejects that maximum.
    if (!maximum) return;
    const std::optional<std::int64_t> window = as_int64(entry.find(CONTEXT_WINDOW));
    // The table window is kept only when it is below the relay maximum. For example, a table
    // window of 100000 with a relay maximum of 128000 keeps 100000, while a table window of 200000
    // becomes 128000.
    json::Value completed = window && *window < *maximum ? *entry.find(CONTEXT_WINDOW)
                                                         : *entry.find(MAX_CONTEXT_WINDOW);
    entry.set(std::string(CONTEXT_WINDOW), std::move(completed));
    notes.context_fields.emplace_back(CONTEXT_WINDOW);
  }
}

std::expected<void, std::string> check_reasoning_levels(json::Array& levels) {
  for (json::Value& level : levels) {
    json::Object* object = level.if_object();
    if (object == nullptr) return std::unexpected(std::string(EFFORT_FORMAT_MESSAGE));
    json::Value* effort = object->find("effort");
    if (effort == nullptr) return std::unexpected(std::string(EFFORT_FORMAT_MESSAGE));
    // A numeric effort is rewritten in place to its text, so every later reader of "effort" sees a
    // string.
    if (auto normalized = normalize_effort_value(*effort); !normalized) return normalized;
    json::Value* description = object->find("description");
    // A missing or null description is filled from the effort name. Any other non-text description
    // is an error, while an empty text is allowed.
    if (description == nullptr || description->is_null()) {
      object->set("description", effort->as_string() + std::string(LEVEL_DESCRIPTION_SUFFIX));
    } else if (!description->is_string()) {
      return std::unexpected(std::string(LEVEL_DESCRIPTION_MESSAGE));
    }
  }
  return {};
}

// The current default when a level has it as effort; else "medium" when offered; else the first.
json::Value choose_default_level(const json::Value& current, const json::Array& levels) {
  if (levels.empty()) return json::Value();
  for (const json::Value& level : levels) {
    // Every level reaching this point is an object with a text effort, which the level check
    // guarantees. A null current default never matches a level.
    if (*level.get("effort") == current) return current;
  }
  const json::Object* medium = find_medium_effort_level(levels);
  return medium != nullptr ? *medium->find("effort") : *levels.front().get("effort");
}

std::expected<json::Value, std::string> build_catalog_entry(BuildContext& context,
                                                            std::uint64_t priority,
                                                            const std::string& id) {
  // The template is copied, then the context fields, modalities, reasoning fields and names are
  // reset. Only its other keys carry into the entry unchanged.
  json::Object entry = context.entry_template;
  entry.set(std::string(CONTEXT_WINDOW), json::Value());
  entry.set(std::string(MAX_CONTEXT_WINDOW), json::Value());
  entry.set("auto_compact_token_limit", json::Value());
  // The source starts as "unknown", becomes "bundled" when the table has a row for the id, and
  // becomes "gateway" when the relay supplied any context field.
  context.context_sources.set(id, "unknown");
  entry.set("input_modalities", json::Array{json::Value("text")});
  entry.set(std::string(DEFAULT_LEVEL), json::Value());
  entry.set(std::string(LEVELS), json::Array());
  entry.set(std::string(SUMMARIES), false);
  entry.set("display_name", id);
  entry.set("description", id);

  const json::Value* row_value = context.capability_table.find(id);
  if (const json::Object* row = row_value != nullptr ? row_value->if_object() : nullptr) {
    take_table_row(entry, *row);
    context.context_sources.set(id, "bundled");
    const json::Value* row_levels = row->find("levels");
    auto levels = reasoning_level_objects(row_levels != nullptr ? *row_levels : json::Value());
    if (!levels) return std::unexpected(levels.error());
    entry.set(std::string(LEVELS), std::move(*levels));
    entry.set(std::string(SUMMARIES), true);
    if (const json::Value* effort = row->find(MULTI_AGENT_EFFORT)) {
      entry.set(std::string(MULTI_AGENT_EFFORT), *effort);
    }
  }

  RelayNotes notes;
  if (context.model_list_reply.is_object()) {
    // Both arrays are searched, and "models" is applied after "data", so its values win where a
    // model appears in both.
    for (std::string_view key : {"data", "models"}) {
      const json::Object* model = find_relay_model(context.model_list_reply.get(key), id);
      if (model != nullptr) take_relay_model(entry, *model, notes);
    }
  }
  // The recorded field list is sorted and deduplicated, so a field supplied by both arrays, or
  // completed from its pair, appears once, in alphabetical order.
  std::sort(notes.context_fields.begin(), notes.context_fields.end());
  notes.context_fields.erase(std::unique(notes.context_fields.begin(), notes.context_fields.end()),
                             notes.context_fields.end());
  if (!notes.context_fields.empty()) context.context_sources.set(id, "gateway");
  json::Array gateway_fields(notes.context_fields.begin(), notes.context_fields.end());
  // An id gets an entry here even when the relay supplied nothing; its list is then empty.
  context.gateway_context_fields.set(id, std::move(gateway_fields));

  for (std::string_view key : {DEFAULT_LEVEL, MULTI_AGENT_EFFORT}) {
    json::Value* effort = entry.find(key);
    if (effort == nullptr || effort->is_null()) continue;
    if (auto normalized = normalize_effort_value(*effort); !normalized) {
      return std::unexpected(normalized.error());
    }
  }
  // Both SUMMARIES and LEVELS are always present because they were set above. These checks catch
  // relay values of the wrong type, for example a text instead of a boolean.
  if (!entry.find(SUMMARIES)->is_bool()) {
    return std::unexpected(std::string(SUMMARIES_FLAG_MESSAGE));
  }
  json::Array* levels = entry.find(LEVELS)->if_array();
  if (levels == nullptr) return std::unexpected(std::string(EFFORT_FORMAT_MESSAGE));
  if (auto checked = check_reasoning_levels(*levels); !checked) {
    return std::unexpected(checked.error());
  }
  entry.set(std::string(DEFAULT_LEVEL), choose_default_level(*entry.find(DEFAULT_LEVEL), *levels));
  // A relay that lists levels without the summaries flag gets the flag from the list: true when
  // non-empty, false when empty.
  if (notes.gave_levels && !notes.gave_summaries_flag) {
    entry.set(std::string(SUMMARIES), !levels->empty());
  }
  // Codex sends the chosen level only to models that take reasoning summaries.
  if (!entry.find(SUMMARIES)->as_bool()) {
    // With the flag false, every level must have the effort "none". An empty list passes.
    for (const json::Value& level : *levels) {
      if (*level.get("effort") != json::Value("none")) {
        return std::unexpected(std::string(LEVELS_CONTRADICT_FLAG_MESSAGE));
      }
    }
  }

  // These keys are set last, so neither the template nor the relay can change them. The priority
  // is the id's position among the selected ids.
  entry.set("slug", id);
  entry.set("visibility", "list");
  entry.set("supported_in_api", true);
  entry.set("priority", priority);
  entry.set("upgrade", json::Value());
  // Here a window is optional. The merge step repeats this check with REQUIRED once the cache and
  // the user's edits have been applied.
  if (auto checked = detail::validate_context_fields(entry, detail::WindowSize::OPTIONAL);
      !checked) {
    return std::unexpected(checked.error());
  }
  return json::Value(std::move(entry));
}

}  // namespace

namespace detail {

std::expected<void, std::string> validate_context_fields(const json::Object& entry,
                                                         WindowSize window_size) {
  for (std::string_view field : CONTEXT_FIELDS) {
    const json::Value* value = entry.find(field);
    const bool percent = field == EFFECTIVE_PERCENT;
    // A null or absent field is allowed, except for the percentage, which must always be present.
    if ((value == nullptr || value->is_null()) && !percent) continue;
    const std::uint64_t limit = percent ? MAX_EFFECTIVE_PERCENT : MAX_CONTEXT_TOKENS;
    // Only unsigned integers pass, from 1 to the field's limit. The percentage may be 1 to 100,
    // and the token fields 1 to MAX_CONTEXT_TOKENS. A zero, a negative or a fractional value
    // fails.
    if (value == nullptr || value->kind() != json::Kind::UNSIGNED || value->as_unsigned() < 1 ||
        value->as_unsigned() > limit) {
      return std::unexpected(std::string(CONTEXT_FORMAT_MESSAGE));
    }
  }
  const json::Value* window = entry.find(CONTEXT_WINDOW);
  const json::Value* maximum = entry.find(MAX_CONTEXT_WINDOW);
  // Past the loop, a window or maximum that is given is an unsigned integer.
  const bool has_window = window != nullptr && window->kind() == json::Kind::UNSIGNED;
  const bool has_maximum = maximum != nullptr && maximum->kind() == json::Kind::UNSIGNED;
  // For example, a window of 200000 with a maximum of 128000 is rejected. Equal values pass.
  if (has_window && has_maximum && window->as_unsigned() > maximum->as_unsigned()) {
    return std::unexpected(std::string(WINDOW_ABOVE_MAXIMUM_MESSAGE));
  }
  // REQUIRED needs at least one of the pair, so a maximum alone satisfies it.
  if (window_size == WindowSize::REQUIRED && !has_window && !has_maximum) {
    return std::unexpected(no_window_message(entry));
  }
  return {};
}

std::string no_window_message(const json::Object& entry) {
  const json::Value* slug = entry.find("slug");
  // A missing or non-text slug is replaced by a fixed placeholder name in the message.
  return "模型 " + (slug != nullptr && slug->is_string() ? slug->as_string() : "未知模型") +
         " 未提供上下文容量。请让中转站在模型目录中提供 context_window，或取消勾选该模型后重试；"
         "尚未修改客户端配置。";
}

}  // namespace detail

std::expected<std::string, std::string> build_model_catalog(
    const json::Value& model_list_reply, const std::vector<std::string>& selected_ids) {
  const auto& template_value = entry_template();
  if (!template_value) return std::unexpected(template_value.error());
  const auto& table = capability_table();
  if (!table) return std::unexpected(table.error());

  // The template and the table were checked to be objects when they were read, so as_object cannot
  // fail here.
  BuildContext context{template_value->as_object(), table->as_object(), model_list_reply, {}, {}};
  json::Array entries;
  entries.reserve(selected_ids.size());
  for (std::size_t position = 0; position < selected_ids.size(); ++position) {
    // The loop stops at the first entry that fails, and no partial catalogue is returned.
    auto entry = build_catalog_entry(context, position, selected_ids[position]);
    if (!entry) return std::unexpected(entry.error());
    entries.push_back(std::move(*entry));
  }

  json::Object metadata;
  metadata.set("context_sources", std::move(context.context_sources));
  metadata.set("gateway_context_fields", std::move(context.gateway_context_fields));
  json::Object catalog;
  catalog.set("models", std::move(entries));
  catalog.set(std::string(CATALOG_METADATA_KEY), std::move(metadata));
  // The text is indented with two spaces and written with "models" first and the metadata second,
  // in the order the keys were set.
  return json::to_indented(json::Value(std::move(catalog)), "  ");
}

}  // namespace connector::models
