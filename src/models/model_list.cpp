// Reading the relay's model list and capability report.
#include "models/model_list.h"

#include <algorithm>

#include "records/reader.h"
#include "text/unicode.h"

namespace connector::models {

namespace {

// The model array: "data" when the reply has that key, else "models"; nothing when the key taken
// is absent or not an array, so a "data" of another type hides a good "models".
const json::Array* model_array(const json::Value& reply) {
  const json::Object* object = reply.if_object();
  if (object == nullptr) return nullptr;
  const json::Value* member =
      object->contains("data") ? object->find("data") : object->find("models");
  return member != nullptr ? member->if_array() : nullptr;
}

// The element's id text as listed: "id" when the key is present (even if it is no text), else
// "slug"; nothing when the member taken is absent or not a text.
const std::string* listed_id(const json::Object& element) {
  const json::Value* member = element.contains("id") ? element.find("id") : element.find("slug");
  return member != nullptr ? member->if_string() : nullptr;
}

bool is_usable_text(std::string_view text) {
  return !text.empty() && text.size() <= MAX_MODEL_ID_BYTES && !text::has_control(text);
}

}  // namespace

std::vector<std::string> parse_model_ids(const json::Value& reply) {
  std::vector<std::string> ids;
  const json::Array* array = model_array(reply);
  if (array == nullptr) return ids;
  const size_t walked = std::min(array->size(), MAX_LISTED_MODELS);
  for (size_t i = 0; i < walked; ++i) {
    const json::Object* element = (*array)[i].if_object();
    if (element == nullptr) continue;
    const std::string* id = listed_id(*element);
    if (id == nullptr) continue;
    const std::string_view trimmed = text::trim_white_space(*id);
    if (!is_usable_text(trimmed)) continue;
    if (std::find(ids.begin(), ids.end(), trimmed) != ids.end()) continue;
    ids.emplace_back(trimmed);
  }
  return ids;
}

std::vector<records::ModelInfo> model_display_names(const std::vector<std::string>& ids,
                                                    const json::Value& reply) {
  std::vector<records::ModelInfo> models;
  models.reserve(ids.size());
  const json::Array* array = model_array(reply);
  for (const std::string& id : ids) {
    records::ModelInfo info{id, id};
    const json::Object* match = nullptr;
    for (size_t i = 0; array != nullptr && i < array->size() && match == nullptr; ++i) {
      const json::Object* element = (*array)[i].if_object();
      if (element == nullptr) continue;
      const std::string* listed = listed_id(*element);
      if (listed != nullptr && text::trim_white_space(*listed) == id) match = element;
    }
    if (match != nullptr) {
      // Only the first matching element counts, even when its label is unusable.
      const json::Value* label =
          match->contains("display_name") ? match->find("display_name") : match->find("name");
      const std::string* text = label != nullptr ? label->if_string() : nullptr;
      if (text != nullptr && is_usable_text(*text)) info.name = *text;
    }
    models.push_back(std::move(info));
  }
  return models;
}

std::optional<records::ModelCapabilities> read_capability_document(const json::Value& document) {
  const json::Object* object = document.if_object();
  if (object == nullptr) return std::nullopt;
  const json::Value* marker = object->find("object");
  if (marker == nullptr || marker->if_string() == nullptr ||
      *marker->if_string() != CAPABILITY_REPORT_OBJECT) {
    return std::nullopt;
  }
  // Non-negative integers are held unsigned, so 1.0 (a double) and -1 (signed) fail here.
  const json::Value* version = object->find("schema_version");
  if (version == nullptr || version->kind() != json::Kind::UNSIGNED ||
      version->as_unsigned() != CAPABILITY_REPORT_SCHEMA_VERSION) {
    return std::nullopt;
  }
  auto capabilities = records::read_model_capabilities(document);
  if (!capabilities) return std::nullopt;
  return std::move(*capabilities);
}

}  // namespace connector::models
