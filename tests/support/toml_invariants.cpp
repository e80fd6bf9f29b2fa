/*
 * Walks a parsed TOML document depth-first and gathers every broken bookkeeping rule as a message
 * prefixed by its key path, then returns them all in one gtest assertion. Checker keeps the
 * messages and a set of header positions shared across the whole walk, so a position must be
 * unique in the document, not just in one table. check_table recurses into sub-tables and arrays
 * of tables, check_value into arrays and inline tables, and both run check_keys on each list of
 * entries.
 */
#include "support/toml_invariants.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace connector::test {
namespace {

struct Checker {
  std::vector<std::string> faults;
  std::set<std::uint32_t> header_positions;

  void fault(const std::string& where, const std::string& what) {
    // An empty path is the root table, shown as <root>.
    faults.push_back((where.empty() ? "<root>" : where) + ": " + what);
  }

  // Duplicate names are found first. The index, if one is kept, must then count every entry, have
  // a power-of-two size, name entries only in range, name each exactly once, and find each one by
  // linear probing from its hash. A wrong count, size or entry number stops the index checks
  // early, since the later checks rely on them.
  template <typename E>
  void check_keys(const std::string& where, const std::vector<E>& entries,
                  const toml::detail::KeyIndex& index) {
    std::set<std::string_view> names;
    for (const E& entry : entries) {
      if (!names.insert(entry.key.name).second)
        fault(where, "key \"" + entry.key.name + "\" twice");
    }
    if (!index.table) return;
    const auto& slots = index.table->slots;
    if (index.table->count != entries.size()) {
      fault(where, "key index holds " + std::to_string(index.table->count) + " of " +
                       std::to_string(entries.size()) + " entries");
      return;
    }
    // A power-of-two size lets hash & mask choose a slot. Size 8 gives mask 7; size 6 fails,
    // because 6 & 5 = 4.
    if (slots.empty() || (slots.size() & (slots.size() - 1)) != 0) {
      fault(where, "key index size is not a power of two");
      return;
    }
    std::vector<int> seen(entries.size(), 0);
    for (std::uint32_t number : slots) {
      if (number == toml::detail::KeyIndex::EMPTY) continue;
      if (number >= entries.size()) {
        fault(where, "key index names entry " + std::to_string(number) + " past the end");
        return;
      }
      ++seen[number];
    }
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (seen[i] != 1) {
        fault(where, "key index lists \"" + entries[i].key.name + "\" " + std::to_string(seen[i]) +
                         " times");
        continue;
      }
      // Probing from the name's hash must reach the entry before a free slot.
      std::size_t at = std::hash<std::string_view>{}(entries[i].key.name) & mask;
      while (slots[at] != i && slots[at] != toml::detail::KeyIndex::EMPTY) at = (at + 1) & mask;
      if (slots[at] != i) fault(where, "key index cannot find \"" + entries[i].key.name + "\"");
    }
  }

  void check_value(const std::string& where, const toml::Value& value) {
    // An array element adds [i] to the path and an inline table key adds .name; other value kinds
    // hold nothing to check.
    if (const auto* array = std::get_if<toml::Array>(&value.data)) {
      for (std::size_t i = 0; i < array->values.size(); ++i) {
        check_value(where + "[" + std::to_string(i) + "]", array->values[i]);
      }
    } else if (const auto* table = std::get_if<toml::InlineTable>(&value.data)) {
      check_keys(where, table->entries, table->index);
      for (const auto& entry : table->entries) {
        check_value(join(where, entry.key.name), entry.value);
      }
    }
  }

  static std::string join(const std::string& where, const std::string& name) {
    return where.empty() ? name : where + "." + name;
  }

  // The table's header position, when it has one.
  std::optional<std::uint32_t> check_table(const std::string& where, const toml::Table& table) {
    check_keys(where, table.entries, table.index);
    // Only tables with an explicit header carry a position.
    if (table.position) {
      if (table.implicit || table.dotted) {
        fault(where, std::string(table.implicit ? "an implicit" : "a dotted") +
                         " table has a header position");
      }
      if (!header_positions.insert(*table.position).second) {
        fault(where, "header position " + std::to_string(*table.position) + " twice");
      }
    }
    // An implicit table exists only as the parent of deeper tables, so it may hold sub-tables but
    // no key/value lines.
    if (table.implicit && toml::has_key_values(table)) {
      fault(where, "an implicit table holds key/values");
    }
    for (const auto& entry : table.entries) {
      const std::string path = join(where, entry.key.name);
      if (const auto* value = std::get_if<toml::Value>(&entry.item)) {
        check_value(path, *value);
      } else if (const auto* sub = std::get_if<toml::Table>(&entry.item)) {
        check_table(path, *sub);
      } else {
        std::optional<std::uint32_t> previous;
        // Reached only when the entry is neither a Value nor a Table; std::get throws if the item
        // is some other kind.
        const auto& tables = std::get<toml::ArrayOfTables>(entry.item).tables;
        for (std::size_t i = 0; i < tables.size(); ++i) {
          const auto position = check_table(path + "[" + std::to_string(i) + "]", tables[i]);
          // Elements without a position are skipped but do not reset previous. For example,
          // positions 3, none, 2 report element 2 as "at header position 2 after 3".
          if (position && previous && *position <= *previous) {
            fault(path, "array of tables element " + std::to_string(i) + " at header position " +
                            std::to_string(*position) + " after " + std::to_string(*previous));
          }
          if (position) previous = position;
        }
      }
    }
    return table.position;
  }
};

}  // namespace

::testing::AssertionResult toml_invariants_hold(const toml::Document& document) {
  Checker checker;
  // The root has no header line, so it must carry no position.
  if (document.root.position) checker.fault("", "the root table has a header position");
  checker.check_table("", document.root);
  if (checker.faults.empty()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  for (const std::string& fault : checker.faults) failure << fault << "\n";
  return failure;
}

}  // namespace connector::test
