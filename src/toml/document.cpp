// Lookup and editing of the document's tables and inline tables.
#include "toml/document.h"

#include "toml/detail.h"

#include <functional>
#include <utility>

namespace connector::toml {
namespace {

// Below this many keys a linear scan is cheaper than keeping a map.
constexpr std::size_t INDEX_THRESHOLD = 16;

const std::string& name_of(const Entry& entry) { return entry.key.name; }
const std::string& name_of(const InlineEntry& entry) { return entry.key.name; }

// Placing and probing must use the same hash, or a placed entry is never found again.
std::size_t hash_of(std::string_view name) { return std::hash<std::string_view>{}(name); }

// Linear probing needs the slot count to be a power of two, so the mask can wrap the position. It
// also needs a free slot: both rebuild_index and note_appended keep the slots at most half full.
template <typename E>
void place(const std::vector<E>& entries, detail::KeyIndex::Slots& index, std::uint32_t number) {
  std::size_t mask = index.slots.size() - 1;
  std::size_t at = hash_of(name_of(entries[number])) & mask;
  while (index.slots[at] != detail::KeyIndex::EMPTY) at = (at + 1) & mask;
  index.slots[at] = number;
  ++index.count;
}

// Sizes the slots at 32 or more, at least twice the entry count. For 40 entries, 32 becomes 64 and
// then 128. Slot values are positions in `entries`, so any reordering makes them stale.
template <typename E>
void rebuild_index(const std::vector<E>& entries, detail::KeyIndex& index) {
  std::size_t capacity = 32;
  while (capacity < entries.size() * 2) capacity *= 2;
  auto slots = std::make_unique<detail::KeyIndex::Slots>();
  slots->slots.assign(capacity, detail::KeyIndex::EMPTY);
  for (std::size_t i = 0; i < entries.size(); ++i)
    place(entries, *slots, static_cast<std::uint32_t>(i));
  index.table = std::move(slots);
}

// The number of the entry named `name`, or nothing.
template <typename E>
std::optional<std::size_t> locate(const std::vector<E>& entries, detail::KeyIndex& index,
                                  std::string_view name) {
  // Small tables never build or consult the index; note_appended drops one whenever it is absent.
  if (entries.size() < INDEX_THRESHOLD) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (name_of(entries[i]) == name) return i;
    }
    return std::nullopt;
  }
  // The first pass may run into a stale index. Reaching an out-of-range number resets it, and the
  // second pass rebuilds. After a fresh rebuild every number is in range, so the second pass ends
  // on a match or an empty slot.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!index.table || index.table->count != entries.size()) rebuild_index(entries, index);
    const auto& slots = index.table->slots;
    std::size_t mask = slots.size() - 1;
    for (std::size_t at = hash_of(name) & mask;; at = (at + 1) & mask) {
      std::uint32_t number = slots[at];
      if (number == detail::KeyIndex::EMPTY) return std::nullopt;
      if (number >= entries.size()) break;  // out of step with the entries: rebuild once
      if (name_of(entries[number]) == name) return number;
    }
    index.table.reset();
  }
  return std::nullopt;
}

// Extends the index only if it covered exactly the entries before this push; otherwise it drops
// the index and the next large lookup rebuilds it. With 16 entries in 32 slots, the 17th append
// rebuilds the index into 64 slots.
template <typename E>
void note_appended(const std::vector<E>& entries, detail::KeyIndex& index) {
  if (!index.table || index.table->count + 1 != entries.size()) {
    index.table.reset();
    return;
  }
  if (index.table->count * 2 >= index.table->slots.size()) {
    rebuild_index(entries, index);
    return;
  }
  place(entries, *index.table, static_cast<std::uint32_t>(entries.size() - 1));
}

}  // namespace

namespace detail {

// Skips the lookup that insert does. A name appended twice would leave find reaching only one of
// the two entries.
Entry& append_entry(Table& table, Entry&& entry) {
  table.entries.push_back(std::move(entry));
  note_appended(table.entries, table.index);
  return table.entries.back();
}

InlineEntry& append_entry(InlineTable& table, InlineEntry&& entry) {
  table.entries.push_back(std::move(entry));
  note_appended(table.entries, table.index);
  return table.entries.back();
}

}  // namespace detail

Item* find(Table& table, std::string_view name) {
  auto at = locate(table.entries, table.index, name);
  return at ? &table.entries[*at].item : nullptr;
}

const Item* find(const Table& table, std::string_view name) {
  return find(const_cast<Table&>(table), name);
}

Value* find(InlineTable& table, std::string_view name) {
  auto at = locate(table.entries, table.index, name);
  return at ? &table.entries[*at].value : nullptr;
}

const Value* find(const InlineTable& table, std::string_view name) {
  return find(const_cast<InlineTable&>(table), name);
}

std::vector<std::string> keys(const Table& table) {
  std::vector<std::string> names;
  names.reserve(table.entries.size());
  for (const auto& entry : table.entries) names.push_back(entry.key.name);
  return names;
}

std::vector<std::string> keys(const InlineTable& table) {
  std::vector<std::string> names;
  names.reserve(table.entries.size());
  for (const auto& entry : table.entries) names.push_back(entry.key.name);
  return names;
}

// Replacing an existing key keeps its entry, and so its position and decor, and hands back the old
// item. A new key is appended without written form or position, so it renders after the existing
// lines.
std::optional<Item> insert(Table& table, std::string name, Item item) {
  // A key/value line defines the table, as a header would: it is implicit no longer.
  const auto* sub = std::get_if<Table>(&item);
  // A plain sub-table or an array of tables leaves the flag alone: a deeper header alone does not
  // define this table.
  if (std::holds_alternative<Value>(item) || (sub && sub->dotted)) table.implicit = false;
  if (Item* existing = find(table, name)) return std::exchange(*existing, std::move(item));
  table.entries.push_back(
      Entry{Key{std::move(name), std::nullopt, {}, std::nullopt}, std::move(item)});
  note_appended(table.entries, table.index);
  return std::nullopt;
}

std::optional<Value> insert(InlineTable& table, std::string name, Value value) {
  if (Value* existing = find(table, name)) return std::exchange(*existing, std::move(value));
  if (table.entries.empty() && table.trailing &&
      (*table.trailing).find_first_not_of(" \t") == std::string_view::npos) {
    // `{}` or `{ }` gaining its first key: keep the braces apart from it, as in `{ a = 1 }`.
    table.trailing = " ";
  }
  table.entries.push_back(
      InlineEntry{Key{std::move(name), std::nullopt, {}, std::nullopt}, std::move(value)});
  note_appended(table.entries, table.index);
  return std::nullopt;
}

// Erasing shifts later entries down, which invalidates the positions held in the index. So the
// index is dropped, and the next lookup on a large table rebuilds it. Document order is kept.
std::optional<Item> remove(Table& table, std::string_view name) {
  auto at = locate(table.entries, table.index, name);
  if (!at) return std::nullopt;
  Item removed = std::move(table.entries[*at].item);
  table.entries.erase(table.entries.begin() + static_cast<std::ptrdiff_t>(*at));
  table.index.table.reset();
  return removed;
}

std::optional<Value> remove(InlineTable& table, std::string_view name) {
  auto at = locate(table.entries, table.index, name);
  if (!at) return std::nullopt;
  Value removed = std::move(table.entries[*at].value);
  table.entries.erase(table.entries.begin() + static_cast<std::ptrdiff_t>(*at));
  table.index.table.reset();
  return removed;
}

Table new_implicit_table() {
  Table table;
  table.implicit = true;
  return table;
}

// Consumes the item and recurses through nested tables. Keys lose their written form, decor and
// position, so they render in the default form inside braces. A dotted table stays dotted and
// prints without braces.
Value to_value(Item item) {
  if (auto* value = std::get_if<Value>(&item)) return std::move(*value);
  if (auto* table = std::get_if<Table>(&item)) {
    InlineTable inline_table;
    for (auto& entry : table->entries) {
      InlineEntry converted{std::move(entry.key), to_value(std::move(entry.item))};
      // Lines of a header table carry line-oriented decor (comment lines) that has no place in
      // braces.
      converted.key.decor = {};
      converted.key.repr.reset();
      converted.key.position.reset();
      converted.value.decor = {};
      inline_table.entries.push_back(std::move(converted));
    }
    inline_table.dotted = table->dotted;
    return Value{std::move(inline_table), std::nullopt, {}};
  }
  Array array;
  // Item has three alternatives, and the two checks above leave only ArrayOfTables, so this get
  // cannot fail.
  for (auto& element : std::get<ArrayOfTables>(item).tables) {
    array.values.push_back(to_value(Item{std::move(element)}));
  }
  return Value{std::move(array), std::nullopt, {}};
}

// Plain sub-tables are ignored, since they print under their own headers. A dotted sub-table
// counts when it is empty or holds key/values somewhere below it.
bool has_key_values(const Table& table) {
  for (const auto& entry : table.entries) {
    if (std::holds_alternative<Value>(entry.item)) return true;
    if (const auto* sub = std::get_if<Table>(&entry.item); sub && sub->dotted) {
      if (sub->entries.empty() || has_key_values(*sub)) return true;
    }
  }
  return false;
}

}  // namespace connector::toml
