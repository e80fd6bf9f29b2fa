// Merging a freshly built Codex catalogue with the earlier catalogue file and Codex's model cache.
// Only the four context fields of an entry ever change; for each, the value comes from (highest
// first) the relay, the user's edit in the earlier file, the cache (for a model without any window
// size), the built-in table, the template.
#include <utility>

#include "json/reader.h"
#include "json/writer.h"
#include "models/catalog_detail.h"
#include "models/model_catalog.h"
#include "text/utf8.h"

namespace connector::models {
namespace {

constexpr std::string_view EFFECTIVE_PERCENT = "effective_context_window_percent";
constexpr std::uint64_t DEFAULT_EFFECTIVE_PERCENT = 95;

// The first element of `catalog`'s "models" array that is an object whose "slug" is the text `id`
// byte for byte; nothing when there is none or `catalog` has no such array.
const json::Object* find_catalog_entry(const json::Value& catalog, std::string_view id) {
  const json::Value* models = catalog.get("models");
  if (models == nullptr || !models->is_array()) return nullptr;
  for (const json::Value& element : models->as_array()) {
    const json::Value* slug = element.get("slug");
    if (slug != nullptr && slug->is_string() && slug->as_string() == id) {
      return element.if_object();
    }
  }
  return nullptr;
}

// The four context fields of an entry in their order; a missing one is null, except a missing
// percentage, which is the default 95.
json::Object copy_context_fields(const json::Object& entry) {
  json::Object snapshot;
  for (std::string_view field : CONTEXT_FIELDS) {
    const json::Value* value = entry.find(field);
    json::Value copy = value != nullptr             ? *value
                       : field == EFFECTIVE_PERCENT ? json::Value(DEFAULT_EFFECTIVE_PERCENT)
                                                    : json::Value();
    snapshot.set(std::string(field), std::move(copy));
  }
  return snapshot;
}

// What an earlier file without "generated_context" held when nobody had edited it.
json::Object legacy_context_defaults() {
  json::Object defaults;
  defaults.set("context_window", 32768);
  defaults.set("max_context_window", 32768);
  defaults.set("auto_compact_token_limit", json::Value());
  defaults.set(std::string(EFFECTIVE_PERCENT), DEFAULT_EFFECTIVE_PERCENT);
  return defaults;
}

const json::Value* member(const json::Value* value, std::string_view key) {
  return value != nullptr ? value->get(key) : nullptr;
}

// Which context fields of a model the relay gave, as the new catalogue's metadata records it.
class RelayFields {
 public:
  explicit RelayFields(const json::Value& new_catalog) {
    const json::Value* metadata = new_catalog.get(CATALOG_METADATA_KEY);
    if (const json::Value* sources = member(metadata, "context_sources")) sources_ = *sources;
    if (const json::Value* fields = member(metadata, "gateway_context_fields")) fields_ = *fields;
  }

  bool supplied(const std::string& id, std::string_view field) const {
    if (const json::Value* fields = fields_.get(id); fields != nullptr && fields->is_array()) {
      for (const json::Value& name : fields->as_array()) {
        if (name.is_string() && name.as_string() == field) return true;
      }
      return false;
    }
    // A catalogue without the list: a model whose context came from the relay has all four.
    const json::Value* source = sources_.get(id);
    return source != nullptr && source->is_string() && source->as_string() == "gateway";
  }

 private:
  json::Value sources_;
  json::Value fields_;
};

bool is_null_or_absent(const json::Object& entry, std::string_view key) {
  const json::Value* value = entry.find(key);
  return value == nullptr || value->is_null();
}

void fill_from_cache(json::Object& entry, const std::string& id, const RelayFields& relay,
                     const json::Value& cache) {
  if (!is_null_or_absent(entry, "context_window") ||
      !is_null_or_absent(entry, "max_context_window") || relay.supplied(id, "context_window") ||
      relay.supplied(id, "max_context_window")) {
    return;
  }
  const json::Object* cached = find_catalog_entry(cache, id);
  if (cached == nullptr) return;
  json::Object snapshot = copy_context_fields(*cached);
  // A cache entry that would not pass the check itself is ignored, without a word.
  if (!detail::validate_context_fields(snapshot, detail::WindowSize::REQUIRED)) return;
  for (auto& [field, value] : snapshot) {
    if (!relay.supplied(id, field)) entry.set(field, std::move(value));
  }
}

// The fields the user changed by hand in the earlier file since the last merge wrote it.
void keep_user_edits(json::Object& entry, const std::string& id, const RelayFields& relay,
                     const json::Value& earlier) {
  const json::Object* earlier_entry = find_catalog_entry(earlier, id);
  if (earlier_entry == nullptr) return;
  const json::Object edited = copy_context_fields(*earlier_entry);
  const json::Value* generated =
      member(member(earlier.get(CATALOG_METADATA_KEY), "generated_context"), id);
  const bool legacy = edited == legacy_context_defaults();
  for (const auto& [field, value] : edited) {
    bool user_edit = !legacy;
    if (generated != nullptr && generated->is_object()) {
      const json::Value* made = generated->get(field);
      user_edit = value != (made != nullptr ? *made : json::Value());
    }
    if (user_edit && !relay.supplied(id, field)) entry.set(field, value);
  }
}

}  // namespace

std::expected<std::string, std::string> merge_model_catalog(
    std::string_view new_catalog, std::optional<std::string_view> earlier_catalog,
    std::optional<std::string_view> models_cache) {
  auto parsed = json::parse(new_catalog);
  if (!parsed) return std::unexpected(std::string(NEW_CATALOG_INVALID_JSON_MESSAGE));
  json::Value catalog = std::move(*parsed);
  std::optional<json::Value> earlier;
  if (earlier_catalog) {
    auto parsed_earlier = json::parse(text::without_byte_order_mark(*earlier_catalog));
    if (!parsed_earlier) {
      return std::unexpected(std::string(EARLIER_CATALOG_INVALID_JSON_MESSAGE));
    }
    earlier = std::move(*parsed_earlier);
  }
  std::optional<json::Value> cache;
  if (models_cache) {
    if (auto parsed_cache = json::parse(text::without_byte_order_mark(*models_cache)))
      cache = std::move(*parsed_cache);
  }
  const RelayFields relay(catalog);
  json::Object generated_context;

  json::Object* root = catalog.if_object();
  json::Value* models = root != nullptr ? root->find("models") : nullptr;
  if (models == nullptr || !models->is_array()) {
    return std::unexpected(std::string(CATALOG_WITHOUT_MODELS_MESSAGE));
  }
  for (json::Value& element : models->as_array()) {
    json::Object* entry = element.if_object();
    const json::Value* slug = entry != nullptr ? entry->find("slug") : nullptr;
    if (slug == nullptr || !slug->is_string()) {
      return std::unexpected(std::string(ENTRY_WITHOUT_SLUG_MESSAGE));
    }
    const std::string id = slug->as_string();
    if (cache) fill_from_cache(*entry, id, relay, *cache);
    generated_context.set(id, copy_context_fields(*entry));
    if (earlier) keep_user_edits(*entry, id, relay, *earlier);
    if (auto checked = detail::validate_context_fields(*entry, detail::WindowSize::REQUIRED);
        !checked) {
      return std::unexpected(checked.error());
    }
  }

  json::Value& metadata = (*root)[CATALOG_METADATA_KEY];
  if (!metadata.is_object()) metadata = json::Object();
  metadata.as_object().set("schema_version", 2);
  metadata.as_object().set("generated_context", std::move(generated_context));
  return json::to_indented(catalog, "  ", new_catalog.size());
}

}  // namespace connector::models
