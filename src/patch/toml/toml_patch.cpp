#include "patch/toml/toml_patch.h"

#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

#include "patch/client_text.h"
#include "text/line_column.h"
#include "toml/parser.h"
#include "toml/render.h"

namespace connector::patch {
namespace {

using toml::InlineTable;
using toml::Item;
using toml::Table;
using toml::Value;

// What a key path may pass through: a standard table (with or without a header, implicit or dotted)
// or an inline table.
using TomlContainer = std::variant<Table*, InlineTable*>;

KeyPath parent_of(const KeyPath& path) { return KeyPath(path.begin(), path.end() - 1); }

// NotContainer with "表" for the first `count` keys of `path`.
PatchError not_table_error(const std::filesystem::path& file, const KeyPath& path,
                           std::size_t count) {
  KeyPath shown(path.begin(),
                path.begin() + static_cast<std::ptrdiff_t>(std::min(count, path.size())));
  return PatchError{PatchError::NotContainer{file, std::move(shown), ContainerKind::TOML_TABLE}};
}

// The container that stands in `item`, if it is one.
std::optional<TomlContainer> container_in(Item& item) {
  if (auto* table = std::get_if<Table>(&item)) return TomlContainer{table};
  if (auto* value = std::get_if<Value>(&item)) {
    if (auto* inline_table = std::get_if<InlineTable>(&value->data))
      return TomlContainer{inline_table};
  }
  return std::nullopt;
}

std::optional<TomlContainer> container_in(Value& value) {
  if (auto* inline_table = std::get_if<InlineTable>(&value.data))
    return TomlContainer{inline_table};
  return std::nullopt;
}

// What a walk does at a key that is missing: stop there, or create it.
enum class MissingKey { STOP, CREATE };

// One step of a walk: the container under `key`, nothing when the key is missing and the walk
// stops there, or NotContainer. A created key is an implicit table (an inline table in braces).
std::expected<std::optional<TomlContainer>, PatchError> step(const std::filesystem::path& file,
                                                             TomlContainer current,
                                                             const KeyPath& path, std::size_t i,
                                                             MissingKey missing) {
  const std::string& key = path[i];
  std::optional<TomlContainer> next;
  if (Table** table = std::get_if<Table*>(&current)) {
    Item* item = find(**table, key);
    if (!item) {
      if (missing == MissingKey::STOP) return std::optional<TomlContainer>();
      insert(**table, key, toml::new_implicit_table());
      item = find(**table, key);
    }
    next = container_in(*item);
  } else {
    InlineTable* inline_table = std::get<InlineTable*>(current);
    Value* value = find(*inline_table, key);
    if (!value) {
      if (missing == MissingKey::STOP) return std::optional<TomlContainer>();
      insert(*inline_table, key, Value{InlineTable{}, std::nullopt, {}});
      value = find(*inline_table, key);
    }
    next = container_in(*value);
  }
  if (!next) return std::unexpected(not_table_error(file, path, i + 1));
  return next;
}

// The container that `path` names (the root for the empty path), nothing when a key on the way is
// missing, or NotContainer with the path up to the value in the way.
std::expected<std::optional<TomlContainer>, PatchError> walk_existing(
    const std::filesystem::path& file, Table& root, const KeyPath& path) {
  TomlContainer current = &root;
  for (std::size_t i = 0; i < path.size(); ++i) {
    auto next = step(file, current, path, i, MissingKey::STOP);
    if (!next) return std::unexpected(next.error());
    if (!*next) return std::optional<TomlContainer>();
    current = **next;
  }
  return std::optional<TomlContainer>(current);
}

// The container that `path` names, each missing key on the way made a new implicit table (a new
// inline table inside an inline table), or NotContainer.
std::expected<TomlContainer, PatchError> walk_or_create(const std::filesystem::path& file,
                                                        Table& root, const KeyPath& path) {
  TomlContainer current = &root;
  for (std::size_t i = 0; i < path.size(); ++i) {
    auto next = step(file, current, path, i, MissingKey::CREATE);
    if (!next) return std::unexpected(next.error());
    current = **next;
  }
  return current;
}

// The value's own text without the spacing and comment around it: its written form when it was read
// from text (so 'a' and "a" differ), the default form when the program built it. Rendering a value
// leaves out its own decor; what is inside an array or inline table stays.
std::string canonical_text(const Value& value) { return toml::render_value(value); }

std::vector<std::string> keys_of(TomlContainer container) {
  if (Table** table = std::get_if<Table*>(&container)) return keys(**table);
  return keys(*std::get<InlineTable*>(container));
}

void remove_key(TomlContainer container, std::string_view key) {
  if (Table** table = std::get_if<Table*>(&container)) {
    remove(**table, key);
  } else {
    remove(*std::get<InlineTable*>(container), key);
  }
}

// The plain value under `key`, if the key holds one (an array or an inline table counts as one).
const Value* plain_value_at(TomlContainer container, std::string_view key) {
  if (Table** table = std::get_if<Table*>(&container)) {
    const Item* item = find(**table, key);
    return item ? std::get_if<Value>(item) : nullptr;
  }
  return find(*std::get<InlineTable*>(container), key);
}

bool has_key(TomlContainer container, std::string_view key) {
  if (Table** table = std::get_if<Table*>(&container)) return find(**table, key) != nullptr;
  return find(*std::get<InlineTable*>(container), key) != nullptr;
}

// The lines of a table set again end as the lines of the same keys did. New lines take the
// document's line end, which is that of the file's first line break; once an edit has removed that
// line, the same set would otherwise come out with other line ends than the last time.
void keep_line_ends(Table& new_table, const Table& old_table) {
  for (toml::Entry& entry : new_table.entries) {
    for (const toml::Entry& old : old_table.entries) {
      if (old.key.name != entry.key.name) continue;
      entry.key.line_end = old.key.line_end;
      auto* table = std::get_if<Table>(&entry.item);
      const auto* old_sub = std::get_if<Table>(&old.item);
      if (table != nullptr && old_sub != nullptr) {
        table->line_end = old_sub->line_end;
        keep_line_ends(*table, *old_sub);
      }
      break;
    }
  }
}

// A set on a present key: the new item takes the old one's place, and its decor where both are
// plain values or both are tables, so comments and spacing the user wrote stay. A plain value
// that becomes a table hands the comment lines above its key and the comment after it to the
// header line, which is where the key now shows.
void replace_item(toml::Entry& entry, Item new_item) {
  Item& old_item = entry.item;
  if (auto* new_value = std::get_if<Value>(&new_item)) {
    if (auto* old_value = std::get_if<Value>(&old_item)) new_value->decor = old_value->decor;
  } else if (auto* new_table = std::get_if<Table>(&new_item)) {
    if (auto* old_table = std::get_if<Table>(&old_item)) {
      new_table->decor = old_table->decor;
      new_table->position = old_table->position;
      new_table->header = old_table->header;
      new_table->line_end = old_table->line_end;
      keep_line_ends(*new_table, *old_table);
    } else if (auto* old_value = std::get_if<Value>(&old_item); old_value && !new_table->dotted) {
      new_table->decor = {std::exchange(entry.key.decor.prefix, {}), old_value->decor.suffix};
      new_table->line_end = entry.key.line_end;
    }
  }
  old_item = std::move(new_item);
}

toml::Entry* find_entry(Table& table, std::string_view key) {
  Item* item = find(table, key);
  if (!item) return nullptr;
  for (auto& entry : table.entries) {
    if (&entry.item == item) return &entry;
  }
  return nullptr;
}

void set_item(TomlContainer container, const std::string& key, Item item) {
  if (Table** table = std::get_if<Table*>(&container)) {
    if (toml::Entry* existing = find_entry(**table, key)) {
      replace_item(*existing, std::move(item));
    } else {
      insert(**table, key, std::move(item));
    }
    return;
  }
  // Braces hold values only: a table goes in as an inline table.
  InlineTable* inline_table = std::get<InlineTable*>(container);
  Value value = toml::to_value(std::move(item));
  if (Value* existing = find(*inline_table, key)) {
    value.decor = existing->decor;
    *existing = std::move(value);
  } else {
    insert(*inline_table, key, std::move(value));
  }
}

std::expected<void, PatchError> apply_in_place(const TomlPatch& patch,
                                               const std::filesystem::path& file,
                                               toml::Document& document) {
  check_patch_paths(patch);
  const KeyPathSet set = set_paths(patch);
  Table& root = document.root;

  for (const MatchRemoval& rule : patch.match_removals) {
    auto container = walk_existing(file, root, rule.path);
    if (!container) return std::unexpected(container.error());
    if (!*container) continue;
    const KeyRemovalFilter filter = key_removal_filter(rule, set);
    std::vector<std::string> doomed;
    for (std::string& key : keys_of(**container)) {
      if (filter(key)) doomed.push_back(std::move(key));
    }
    for (const std::string& name : doomed) remove_key(**container, name);
  }

  for (const KeyPath& path : patch.removals) {
    if (set.contains(path)) continue;
    auto parent = walk_existing(file, root, parent_of(path));
    if (!parent) return std::unexpected(parent.error());
    if (*parent) remove_key(**parent, path.back());
  }

  for (const PathValue<Item>& entry : patch.sets) {
    auto parent = walk_or_create(file, root, parent_of(entry.path));
    if (!parent) return std::unexpected(parent.error());
    set_item(*parent, entry.path.back(), entry.value);
  }

  for (const PathValue<Item>& entry : patch.set_if_absent) {
    auto parent = walk_or_create(file, root, parent_of(entry.path));
    if (!parent) return std::unexpected(parent.error());
    if (!has_key(*parent, entry.path.back())) set_item(*parent, entry.path.back(), entry.value);
  }

  for (const PathValues<Item>& entry : patch.remove_if_equal) {
    if (set.contains(entry.path)) continue;
    auto parent = walk_existing(file, root, parent_of(entry.path));
    if (!parent) return std::unexpected(parent.error());
    if (!*parent) continue;
    // Standard tables and arrays of tables are never removed this way.
    const Value* current = plain_value_at(**parent, entry.path.back());
    if (!current) continue;
    const std::string current_text = canonical_text(*current);
    for (const Item& candidate : entry.values) {
      const auto* value = std::get_if<Value>(&candidate);
      if (value && canonical_text(*value) == current_text) {
        remove_key(**parent, entry.path.back());
        break;
      }
    }
  }
  return {};
}

}  // namespace

std::expected<toml::Document, PatchError> parse_toml_document(
    const std::filesystem::path& file, std::optional<std::string_view> content) {
  if (!content) return toml::Document{};
  auto text = decode_client_text(file, *content);
  if (!text) return std::unexpected(text.error());
  // A byte-order mark is left to the reader, which accepts it.
  auto document = toml::parse_document(*text);
  if (!document) {
    text::LineColumn at = text::line_column_at(*text, document.error().offset);
    return std::unexpected(
        PatchError{PatchError::Parse{file, at.line, at.column, document.error().message}});
  }
  return std::move(*document);
}

std::expected<void, PatchError> apply_toml_patch(const TomlPatch& patch,
                                                 const std::filesystem::path& file,
                                                 toml::Document& document) {
  // Work on a copy so that a failed patch leaves the caller's document as it was.
  toml::Document work = document;
  auto applied = apply_in_place(patch, file, work);
  if (!applied) return applied;
  document = std::move(work);
  return {};
}

std::expected<std::string, PatchError> patch_toml_text(const TomlPatch& patch,
                                                       const std::filesystem::path& file,
                                                       std::optional<std::string_view> content) {
  auto document = parse_toml_document(file, content);
  if (!document) return std::unexpected(document.error());
  auto applied = apply_in_place(patch, file, *document);
  if (!applied) return std::unexpected(applied.error());
  return toml::render_document(*document);
}

}  // namespace connector::patch
