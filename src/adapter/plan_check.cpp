/*
 * Reads each planned text back the way its client reads that file and checks that every value the
 * plan set stands there, so text the client cannot parse, or a lost value, stops the plan before
 * any file is written. read_back turns a text into a JSON value or a TOML document by file kind,
 * and holds walks one planned key path through it. For TOML, toml_at_path and the converters turn
 * only the visited part into JSON, so the comparison is always JSON against JSON.
 */
#include "adapter/plan_check.h"

#include <algorithm>
#include <variant>

#include "json/reader.h"
#include "patch/patch_error.h"
#include "patch/toml/toml_patch.h"
#include "text/utf8.h"
#include "vscode_config/settings_reader.h"

namespace connector::adapter {

namespace {

using storage::ConfigFileKind;

// Entries are converted in table order; one entry with no JSON form, such as a date, makes the
// whole table nothing rather than an object with a gap.
std::optional<json::Value> object_of_table(const toml::Table& table) {
  json::Object object;
  for (const toml::Entry& entry : table.entries) {
    auto value = toml_item_to_json(entry.item);
    if (!value) return std::nullopt;
    object.set(entry.key.name, std::move(*value));
  }
  return json::Value(std::move(object));
}

// Arrays and inline tables recurse, so a date anywhere inside them fails the whole value, not just
// its element.
std::optional<json::Value> value_to_json(const toml::Value& value) {
  return std::visit(
      [](const auto& data) -> std::optional<json::Value> {
        using T = std::decay_t<decltype(data)>;
        if constexpr (std::is_same_v<T, toml::String>) {
          return json::Value(data.value);
        } else if constexpr (std::is_same_v<T, toml::Integer>) {
          return json::Value(static_cast<long long>(data.value));
        } else if constexpr (std::is_same_v<T, toml::Float>) {
          return json::Value(data.value);
        } else if constexpr (std::is_same_v<T, toml::Boolean>) {
          return json::Value(data.value);
        } else if constexpr (std::is_same_v<T, toml::Array>) {
          json::Array array;
          for (const toml::Value& element : data.values) {
            auto converted = value_to_json(element);
            if (!converted) return std::nullopt;
            array.push_back(std::move(*converted));
          }
          return json::Value(std::move(array));
        } else if constexpr (std::is_same_v<T, toml::InlineTable>) {
          json::Object object;
          for (const toml::InlineEntry& entry : data.entries) {
            auto converted = value_to_json(entry.value);
            if (!converted) return std::nullopt;
            object.set(entry.key.name, std::move(*converted));
          }
          return json::Value(std::move(object));
        } else {
          return std::nullopt;  // a date or time
        }
      },
      value.data);
}

// A leading byte-order mark is stripped first; a root that is not an object, such as an array or a
// bare number, counts as unreadable.
std::optional<json::Value> strict_json(std::string_view text) {
  auto value = json::parse(text::without_byte_order_mark(text));
  if (!value || !value->is_object()) return std::nullopt;
  return std::move(*value);
}

// The catalogue as Codex looks models up in it: an object with a "models" list of objects that
// each carry a text "slug".
std::optional<json::Value> catalog_models(std::string_view text) {
  auto catalog = strict_json(text);
  const json::Value* models = catalog ? catalog->get("models") : nullptr;
  if (models == nullptr || !models->is_array()) return std::nullopt;
  json::Object by_slug;
  for (const json::Value& entry : models->as_array()) {
    const json::Value* slug = entry.get("slug");
    // One entry without a text slug fails the whole catalogue, even when the planned model has its
    // own slug.
    if (slug == nullptr || !slug->is_string()) return std::nullopt;
    // Only the first entry of a slug is kept, as find_catalog_model_by_slug finds it: models
    // [{"slug":"a","n":1},{"slug":"a","n":2}] gives {"a":{"slug":"a","n":1}}, so a planned value
    // under "a" is checked against the first entry.
    if (!by_slug.contains(slug->as_string())) by_slug.set(slug->as_string(), entry);
  }
  return json::Value(std::move(by_slug));
}

// The value at `path` of a TOML document, as JSON; nothing when a key is missing or the value
// has no JSON form. Only the path is converted, so a date elsewhere in the file does no harm.
std::optional<json::Value> toml_at_path(const toml::Table& root, const patch::KeyPath& path) {
  // An empty path converts the whole document, so a date anywhere in it makes the check fail.
  if (path.empty()) return object_of_table(root);
  const toml::Table* table = &root;
  const toml::InlineTable* inline_table = nullptr;
  // The walk goes through tables until a step lands on a value holding an inline table, and then
  // looks up the rest of the path in inline tables. Example: for a = { b = 1 } and path ["a","b"],
  // step one finds a as a value and sets inline_table, and step two returns 1.
  for (std::size_t i = 0; i < path.size(); ++i) {
    const bool last = i + 1 == path.size();
    const toml::Value* value = nullptr;
    if (table != nullptr) {
      const toml::Item* item = toml::find(*table, path[i]);
      if (item == nullptr) return std::nullopt;
      if (last) return toml_item_to_json(*item);
      table = std::get_if<toml::Table>(item);
      if (table != nullptr) continue;
      value = std::get_if<toml::Value>(item);
    } else {
      value = toml::find(*inline_table, path[i]);
      if (value != nullptr && last) return value_to_json(*value);
    }
    // An array of tables, or any value that is not an inline table, before the last key ends the
    // walk with nothing.
    inline_table = value != nullptr ? std::get_if<toml::InlineTable>(&value->data) : nullptr;
    if (inline_table == nullptr) return std::nullopt;
  }
  return std::nullopt;
}

// A planned text as its file's own reader reads it.
using ReadBack = std::variant<json::Value, toml::Document>;

// `file` is passed only to the TOML parser; the other readers take just the text.
std::optional<ReadBack> read_back(ConfigFileKind kind, const std::filesystem::path& file,
                                  const std::string& text) {
  switch (kind) {
    case ConfigFileKind::CLAUDE_VSCODE: {
      auto settings = vscode_config::parse_vscode_user_settings(text);
      if (!settings) return std::nullopt;
      return ReadBack(json::Value(std::move(settings->settings)));
    }
    case ConfigFileKind::CODEX_CONFIG: {
      auto document = patch::parse_toml_document(file, text);
      if (!document) return std::nullopt;
      return ReadBack(std::move(*document));
    }
    case ConfigFileKind::CODEX_CATALOG:
      if (auto models = catalog_models(text)) return ReadBack(std::move(*models));
      return std::nullopt;
    case ConfigFileKind::CLAUDE_SETTINGS:
    case ConfigFileKind::CLAUDE_DESKTOP_CONFIG:
    case ConfigFileKind::CLAUDE_THREEP_CONFIG:
    case ConfigFileKind::CLAUDE_DESKTOP_PROFILE:
    case ConfigFileKind::CLAUDE_DESKTOP_META:
    case ConfigFileKind::CODEX_AUTH:
      if (auto value = strict_json(text)) return ReadBack(std::move(*value));
      return std::nullopt;
  }
  return std::nullopt;
}

// A JSON document is walked key by key; a key missing at any depth fails, and an empty path
// compares the whole document.
bool holds(const ReadBack& document, const patch::PathValue<json::Value>& planned) {
  if (const auto* toml_document = std::get_if<toml::Document>(&document)) {
    auto value = toml_at_path(toml_document->root, planned.path);
    return value && *value == planned.value;
  }
  const json::Value* value = &std::get<json::Value>(document);
  for (const std::string& key : planned.path) {
    value = value->get(key);
    if (value == nullptr) return false;
  }
  return *value == planned.value;
}

}  // namespace

std::string planned_text_unreadable(const std::filesystem::path& file) {
  return patch::display_path(file) +
         " 的新内容读回校验失败，未写入任何文件。请检查该文件的格式后重试。";
}

// An item that is neither a value nor a table is taken as an array of tables, converted table by
// table; one failure fails the whole array.
std::optional<json::Value> toml_item_to_json(const toml::Item& item) {
  if (const auto* value = std::get_if<toml::Value>(&item)) return value_to_json(*value);
  if (const auto* table = std::get_if<toml::Table>(&item)) return object_of_table(*table);
  json::Array tables;
  for (const toml::Table& table : std::get<toml::ArrayOfTables>(item).tables) {
    auto converted = object_of_table(table);
    if (!converted) return std::nullopt;
    tables.push_back(std::move(*converted));
  }
  return json::Value(std::move(tables));
}

// An empty plan passes. Otherwise the first write whose text does not parse, or lacks one planned
// value, ends the loop, and later writes are not read.
std::expected<void, std::string> check_planned_writes(
    const storage::ClientPaths& paths, const std::vector<storage::PlannedWrite>& writes) {
  for (const storage::PlannedWrite& write : writes) {
    const std::filesystem::path file = storage::path_of_kind(paths, write.kind);
    auto document = read_back(write.kind, file, write.new_text);
    // A write with no planned values passes as soon as its text parses.
    if (!document || !std::all_of(write.planned_values.begin(), write.planned_values.end(),
                                  [&](const auto& planned) { return holds(*document, planned); }))
      return std::unexpected(planned_text_unreadable(file));
  }
  return {};
}

}  // namespace connector::adapter
